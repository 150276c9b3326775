// Reading and writing export files in tests: raw bytes, a strict reader of the XML export, and a
// file size limit that makes writing fail part-way.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QXmlStreamReader>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

// The whole file, or nothing when it cannot be opened.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A Table1 record as read back: rpm, angle, rpm1.
using ExportRecord = QStringList;

struct ParsedXml {
    QList<ExportRecord> records;
    // Everything that is not the bare tree; empty for a sound export.
    QStringList problems;
};

// Reads an XML export back, noting everything that is not one NewDataSet of Table1 records with
// rpm, angle and rpm1 in this order: attributes, namespaces, text outside a field, comments,
// instructions, a DTD, entity references, other elements, and whatever is not well-formed.
inline ParsedXml parseXmlExport(const QByteArray& bytes)
{
    static const QStringList FieldNames{QStringLiteral("rpm"), QStringLiteral("angle"),
                                        QStringLiteral("rpm1")};
    ParsedXml parsed;
    QXmlStreamReader reader(bytes);
    QStringList open;
    ExportRecord fields;
    QString text;
    int roots = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                // The qualified name, so that a prefix makes the name a wrong one as well.
                const QString name = reader.qualifiedName().toString();
                if (!reader.attributes().isEmpty())
                    parsed.problems << "attribute on " + name;
                if (!reader.namespaceUri().isEmpty() || !reader.namespaceDeclarations().isEmpty() ||
                    !reader.prefix().isEmpty())
                    parsed.problems << "namespace on " + name;
                const qsizetype depth = open.size();
                const QString expected = depth == 0   ? QStringLiteral("NewDataSet")
                                         : depth == 1 ? QStringLiteral("Table1")
                                         : depth == 2 ? FieldNames.value(fields.size())
                                                      : QString();
                if (name != expected)
                    parsed.problems << "element " + name + " inside " + open.join(u'/');
                if (depth == 0)
                    ++roots;
                open << name;
                text.clear();
                break;
            }
            case QXmlStreamReader::Characters:
                if (open.size() == 3)
                    text += reader.text();
                else
                    parsed.problems << "text outside a field: " + reader.text().toString();
                break;
            case QXmlStreamReader::EndElement:
                if (open.size() == 3) {
                    fields << text;
                } else if (open.size() == 2) {
                    if (fields.size() == 3)
                        parsed.records << fields;
                    else
                        parsed.problems << QStringLiteral("Table1 with %1 fields: %2")
                                               .arg(fields.size())
                                               .arg(fields.join(u','));
                    fields.clear();
                }
                if (!open.isEmpty())
                    open.removeLast();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                parsed.problems << "comment, instruction, DTD or entity";
                break;
            default:
                break;
        }
    }
    if (reader.hasError())
        parsed.problems << "not well-formed: " + reader.errorString();
    if (roots != 1)
        parsed.problems << QStringLiteral("%1 root elements").arg(roots);
    return parsed;
}

#ifdef Q_OS_UNIX
// Lowers the file size limit so that writing past it fails the way a full disk does, also for
// root. SIGXFSZ is ignored meanwhile, so the write returns an error instead of ending the process.
// Both come back on lift() or at the end of the scope, whichever is first.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (m_oldHandler == SIG_ERR)
            return;
        m_handlerSet = true;
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_lowered = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force: it may be refused, and lift() ends it.
    bool isLowered() const { return m_lowered; }

    void lift()
    {
        if (m_lowered)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_handlerSet)
            std::signal(SIGXFSZ, m_oldHandler);
        m_lowered = false;
        m_handlerSet = false;
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_handlerSet = false;
    bool m_lowered = false;
};
#endif
