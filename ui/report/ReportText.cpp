#include "ui/report/ReportText.h"

#include "storage/SystemPath.h"

#include <QFileInfo>

ReportHeading reportHeading(const QDateTime& when, const QString& source, bool fromCapture,
                            std::uint8_t sensorPos, const QString& notes,
                            const QString& referencePath, double tolerance)
{
    ReportHeading heading;
    heading.when = when.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    heading.source = source.toStdString();
    heading.fromCapture = fromCapture;
    heading.sensorPos = sensorPos;
    heading.notes = notes.simplified().toStdString();
    heading.reference =
        referencePath.isEmpty() ? std::string() : readableFileName(referencePath).toStdString();
    heading.tolerance = tolerance;
    return heading;
}
