// The XML export: one NewDataSet with a Table1 record per filled bin.
#include "storage/XmlExport.h"

#include "core/UserError.h"
#include "storage/ReplaceFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QXmlStreamWriter>

std::vector<XmlRecord> xmlRecords(const std::vector<TextRow>& rows)
{
    std::vector<XmlRecord> records;
    records.reserve(rows.size());
    for (const TextRow& row : rows)
        records.push_back({row[0], row[2], row[1]});
    return records;
}

void writeXmlExport(const QString& path, const std::vector<XmlRecord>& records)
{
    // The document is built in memory and written in one piece, so a failure while writing
    // is caught by the one place that checks every write.
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(false);
    // No writeStartDocument: the file carries no declaration, and UTF-8 is XML's default.
    writer.writeStartElement(QString::fromLatin1(XmlRootElement));
    for (const XmlRecord& record : records) {
        writer.writeStartElement(QString::fromLatin1(XmlRecordElement));
        writer.writeTextElement(QString::fromLatin1(XmlRpmElement),
                                QString::fromStdString(record.rpm));
        writer.writeTextElement(QString::fromLatin1(XmlAngleElement),
                                QString::fromStdString(record.angle));
        writer.writeTextElement(QString::fromLatin1(XmlDelayElement),
                                QString::fromStdString(record.rpm1));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    if (writer.hasError())
        throw UserError(QString::fromLatin1(CannotWriteFileText)
                            .arg(QDir::toNativeSeparators(readablePath(path)),
                                 QStringLiteral("The XML writer failed."))
                            .toStdString());
    replaceFileWith(path, document);
}
