// The text and XML export writers: exact bytes, the element tree, and failures that leave an
// existing file whole.
#include "AdvanceTable.h"
#include "FileName.h"
#include "StorageNames.h"
#include "TextExport.h"
#include "UserError.h"
#include "XmlExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString ErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UserError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

// Every shown bin filled: delay = bin, advance = bin - 100, volts 10.5 and 14.
std::vector<TextRow> FullRows()
{
    std::vector<TextRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        rows.push_back({std::to_string(bin * 100), std::to_string(bin), std::to_string(bin - 100),
                        "10.5", "14"});
    return rows;
}

struct ReadRecords {
    std::vector<XmlRecord> records;
    QStringList problems;
};

// Parses an export back, noting anything that is not the plain element tree.
ReadRecords ParseXml(const QByteArray& bytes)
{
    ReadRecords result;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    QStringList fields;
    QString text;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = reader.name().toString();
            if (!reader.attributes().isEmpty() || !reader.namespaceUri().isEmpty() ||
                !reader.namespaceDeclarations().isEmpty() || !reader.prefix().isEmpty())
                result.problems << "attribute or namespace on " + name;
            const QString expected =
                depth == 1   ? QStringLiteral("NewDataSet")
                : depth == 2 ? QStringLiteral("Table1")
                : depth == 3 ? QStringList{"rpm", "angle", "rpm1"}.value(int(fields.size()))
                             : QString();
            if (name != expected)
                result.problems << "unexpected element " + name;
            text.clear();
        } else if (token == QXmlStreamReader::Characters) {
            if (depth == 3)
                text += reader.text();
            else
                result.problems << "text outside a field: " + reader.text().toString();
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 3)
                fields << text;
            if (depth == 2) {
                if (fields.size() == 3)
                    result.records.push_back({fields[0].toStdString(), fields[1].toStdString(),
                                              fields[2].toStdString()});
                else
                    result.problems << "record with " + QString::number(fields.size()) + " fields";
                fields.clear();
            }
            --depth;
        } else if (token == QXmlStreamReader::Comment ||
                   token == QXmlStreamReader::ProcessingInstruction ||
                   token == QXmlStreamReader::DTD) {
            result.problems << "comment, instruction or DTD";
        }
    }
    if (reader.hasError())
        result.problems << "parse error: " + reader.errorString();
    return result;
}

bool SameRecords(const std::vector<XmlRecord>& a, const std::vector<XmlRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].rpm != b[i].rpm || a[i].angle != b[i].angle || a[i].rpm1 != b[i].rpm1)
            return false;
    return true;
}

}  // namespace

class TestExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void textEmptyTableIsHeaderOnly();
    void textSampleLineIsExact();
    void textFullTable();
    void textReplacesExistingFile();

    void xmlRecordsTakeGridColumns();
    void xmlEmptyTableIsBareRoot();
    void xmlParsesBackToSameRecords();
    void xmlHasNoDeclarationOrWhitespace();

    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void writeFailureKeepsOldFile_data();
    void writeFailureKeepsOldFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExports::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExports::textEmptyTableIsHeaderOnly()
{
    const QString path = m_dir->filePath("run.txt");
    WriteTextExport(path, {});
    const QByteArray bytes = FileBytes(path);
    QCOMPARE(bytes, QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    QCOMPARE(bytes.size(), 29);
}

void TestExports::textSampleLineIsExact()
{
    const QString path = m_dir->filePath("run.txt");
    WriteTextExport(path, {{"4300", "281", "5", "12.3", "14"}, {"4400", "", "", "", ""}});
    QCOMPARE(FileBytes(path),
             QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n4300;281;5;12.3;14\r\n4400;;;;\r\n"));
}

void TestExports::textFullTable()
{
    const QString path = m_dir->filePath("run.txt");
    WriteTextExport(path, FullRows());
    const QByteArray bytes = FileBytes(path);
    // No byte-order mark, no bare LF, every line ended by CR LF.
    QVERIFY(bytes.startsWith("RPM,"));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    QCOMPARE(lines.size(), 192);
    QCOMPARE(lines[1], QByteArray("1000;10;-90;10.5;14\r"));
    QCOMPARE(lines.last(), QByteArray("20000;200;100;10.5;14"));
}

void TestExports::textReplacesExistingFile()
{
    const QString path = m_dir->filePath("run.txt");
    WriteBytes(path, QByteArray(4096, 'x'));
    WriteTextExport(path, {});
    QCOMPARE(FileBytes(path), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    // Nothing but the target is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run.txt"});
}

void TestExports::xmlRecordsTakeGridColumns()
{
    const std::vector<XmlRecord> records = XmlRecords({{"4300", "281", "5", "12.5", "14"}});
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(records[0].rpm), QStringLiteral("4300"));
    QCOMPARE(QString::fromStdString(records[0].angle), QStringLiteral("5"));
    QCOMPARE(QString::fromStdString(records[0].rpm1), QStringLiteral("281"));
}

void TestExports::xmlEmptyTableIsBareRoot()
{
    const QString path = m_dir->filePath("run.vantorell");
    WriteXmlExport(path, {});
    const QByteArray bytes = FileBytes(path);
    QVERIFY2(bytes == "<NewDataSet/>" || bytes == "<NewDataSet></NewDataSet>", bytes.constData());
    const ReadRecords read = ParseXml(bytes);
    QCOMPARE(read.problems, QStringList());
    QVERIFY(read.records.empty());
}

void TestExports::xmlParsesBackToSameRecords()
{
    std::vector<XmlRecord> records = XmlRecords(FullRows());
    // A bin filled after the grid's last refresh: speed only, empty advance and delay.
    records.push_back({"20100", "", ""});
    // Texts that need escaping survive too.
    records.push_back({"<&>", "\"'", "a&b"});
    const QString path = m_dir->filePath("run.vantorell");
    WriteXmlExport(path, records);

    const QByteArray bytes = FileBytes(path);
    const ReadRecords read = ParseXml(bytes);
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.records.size(), std::size_t(193));
    QVERIFY(SameRecords(read.records, records));
    QCOMPARE(QString::fromStdString(read.records.front().rpm), QStringLiteral("1000"));
    QCOMPARE(QString::fromStdString(read.records[190].rpm), QStringLiteral("20000"));
    // The voltages stay out.
    QVERIFY(!bytes.contains("10.5"));
    QVERIFY(bytes.startsWith(
        "<NewDataSet><Table1><rpm>1000</rpm><angle>-90</angle><rpm1>10</rpm1></Table1>"));
}

void TestExports::xmlHasNoDeclarationOrWhitespace()
{
    const QString path = m_dir->filePath("run.vantorell");
    WriteXmlExport(path, {{"4300", "5", "281"}, {"4400", "6", "290"}});
    QCOMPARE(FileBytes(path),
             QByteArray("<NewDataSet><Table1><rpm>4300</rpm><angle>5</angle><rpm1>281</rpm1>"
                        "</Table1><Table1><rpm>4400</rpm><angle>6</angle><rpm1>290</rpm1>"
                        "</Table1></NewDataSet>"));
}

void TestExports::failureKeepsOldFile_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("folder");
    QTest::newRow("text, missing folder") << false << "missing";
    QTest::newRow("text, folder is a file") << false << "afile";
    QTest::newRow("xml, missing folder") << true << "missing";
    QTest::newRow("xml, folder is a file") << true << "afile";
}

void TestExports::failureKeepsOldFile()
{
    QFETCH(bool, xml);
    QFETCH(QString, folder);
    // An older export beside the failing target, and a plain file standing where a folder
    // would have to be (no permission bits involved, so root fails as well).
    const QByteArray old = "old export\r\n";
    const QString keep = m_dir->filePath(xml ? "run.vantorell" : "run.txt");
    WriteBytes(keep, old);
    WriteBytes(m_dir->filePath("afile"), old);

    const QString path = m_dir->filePath(folder + (xml ? "/run.vantorell" : "/run.txt"));
    const QString message = ErrorText([&] {
        if (xml)
            WriteXmlExport(path, XmlRecords(FullRows()));
        else
            WriteTextExport(path, FullRows());
    });
    const QString prefix = "Cannot create file \"" + QDir::toNativeSeparators(path) + "\". ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    QVERIFY2(message.size() > prefix.size(), "the system's reason is missing");

    QCOMPARE(FileBytes(keep), old);
    QCOMPARE(FileBytes(m_dir->filePath("afile")), old);
    QVERIFY(!QFile::exists(m_dir->filePath("missing")));
}

void TestExports::writeFailureKeepsOldFile_data()
{
    QTest::addColumn<bool>("xml");
    QTest::newRow("text") << false;
    QTest::newRow("xml") << true;
}

void TestExports::writeFailureKeepsOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make writing fail");
#else
    QFETCH(bool, xml);
    const QString path = m_dir->filePath(xml ? "run.vantorell" : "run.txt");
    const QByteArray old = "old export\r\n";
    WriteBytes(path, old);

    // A file size limit makes the write fail the way a full disk does, also for root.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 512;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = ErrorText([&] {
        if (xml)
            WriteXmlExport(path, XmlRecords(FullRows()));
        else
            WriteTextExport(path, FullRows());
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    const QString prefix = "Cannot write file \"" + QDir::toNativeSeparators(path) + "\". ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    QVERIFY2(message.size() > prefix.size(), "the system's reason is missing");
    QCOMPARE(FileBytes(path), old);
    // The half-written temporary file is gone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{path.section('/', -1)});
#endif
}

QTEST_GUILESS_MAIN(TestExports)
#include "tst_exports.moc"
