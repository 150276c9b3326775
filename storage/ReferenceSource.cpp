/*
 * Loads a reference for comparison and words the texts that describe it. The path's extension
 * alone decides the way: a capture is replayed into a table and averaged, anything else is read as
 * an export. Loading also fills an origin, which the legend and heading later rely on for the run
 * flag, the date and the duration. It leaves the origin's notes empty, so the legend shows notes
 * only once they are set there.
 */
#include "storage/ReferenceSource.h"

#include "core/CaptureReplay.h"
#include "core/RunReference.h"
#include "core/UserError.h"
#include "storage/ReferenceFile.h"
#include "storage/RunFolder.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The leading unit is not padded, the later ones are: 754 gives "12:34" and 3754 gives "1:02:34".
// Expects no negative value; measuredText filters out -1 first.
QString durationText(qint64 seconds)
{
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600)
                                 .arg(two(seconds / 60 % 60), two(seconds % 60))
                           : QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
}

}  // namespace

bool isCapturePath(const QString& path)
{
    return path.endsWith(QString::fromLatin1(CaptureExtension), Qt::CaseInsensitive);
}

std::optional<LoadedReference> loadReference(const QString& path, std::uint8_t sensorPos,
                                             const CaptureProgress& progress)
{
    LoadedReference loaded;
    loaded.origin.path = path;
    if (!isCapturePath(path)) {
        loaded.curve = readReferenceFile(path);
        loaded.origin.measured = QFileInfo(path).lastModified();
        return loaded;
    }
    AdvanceTable table;
    CaptureReplay replay(table, sensorPos);
    // Leaves before the table is read, so a half-decoded capture never becomes a curve.
    if (!replayCaptureFile(path, replay, progress))
        return std::nullopt;
    loaded.curve = referenceOfRun(table.readAll());
    if (loaded.curve.empty())
        throw UserError(QString::fromLatin1(CannotReadReferenceText)
                            .arg(QDir::toNativeSeparators(readablePath(path)),
                                 QStringLiteral("the capture holds no frame from 1000 to 20000 "
                                                "rpm"))
                            .toStdString());
    loaded.origin.run = true;
    const MeasuredTime measured = measuredTimeOf(path);
    loaded.origin.measured = measured.start;
    loaded.origin.seconds = measured.seconds;
    return loaded;
}

MeasuredTime measuredTimeOf(const QString& capturePath)
{
    MeasuredTime time;
    RunInfo run;
    if (!readRunSidecar(capturePath, run)) {
        time.start = QFileInfo(capturePath).lastModified();
        return time;
    }
    time.start = run.start;
    const QDateTime end = run.ended() ? run.end : QDateTime::currentDateTime();
    // An end before the start, as after the clock was set back, counts as 0, since a negative
    // value would read as not known.
    time.seconds = std::max<qint64>(0, run.start.secsTo(end));
    return time;
}

QString measuredText(const MeasuredTime& time)
{
    QString text = secondsText(time.start);
    // Zero is a known duration and shows as "(0:00)".
    if (!text.isEmpty() && time.seconds >= 0)
        text += QStringLiteral(" (%1)").arg(durationText(time.seconds));
    return text;
}

QString secondsText(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

QString referenceLegend(const ReferenceOrigin& origin)
{
    if (!origin.run)
        return readableFileName(origin.path);
    QString text = QStringLiteral("run %1").arg(secondsText(origin.measured));
    // Only the first line counts: when it is blank, no comma is added even if later lines hold
    // text.
    const QString firstLine = origin.notes.section(u'\n', 0, 0).trimmed();
    if (!firstLine.isEmpty())
        text += QStringLiteral(", ") + firstLine;
    return text;
}

QString referenceHeading(const ReferenceOrigin& origin)
{
    QString text = readableFileName(origin.path);
    if (!origin.measured.isValid())
        return text;
    text += origin.run ? QStringLiteral(", run of ") : QStringLiteral(", export of ");
    // An export's seconds are still -1 here, so its date gets no parentheses.
    return text + measuredText({origin.measured, origin.seconds});
}
