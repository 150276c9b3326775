/*
 * Turns a recorded capture into another file: a byte copy, or CSV text made by replaying the
 * capture through a decoder. The statistics exist only once the replay has ended, so they are
 * formatted in memory and written in one go, while the copy and the frame rows are streamed. In
 * each case the check for a cancel comes before the step that replaces the target, and that order
 * must stay.
 */
#include "storage/RunExports.h"

#include "core/CaptureReplay.h"
#include "core/FramesCsv.h"
#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/ArrivalFile.h"
#include "storage/CaptureFile.h"
#include "storage/RegularFile.h"
#include "storage/ReplaceFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace {

// 256 KiB, also the step between progress calls: a 1 GiB capture read in full blocks reports 4096
// times.
constexpr qint64 CopyBlock = qint64{1} << 18;
// The frames CSV goes to its file in pieces of about this much.
constexpr std::size_t CsvPiece = std::size_t{1} << 20;

[[noreturn]] void fail(const char* text, const QString& path, const QString& reason)
{
    // Both places are filled by one arg() call, so a "%2" within the path is not taken for the
    // reason's place.
    throw UserError(QString::fromLatin1(text)
                        .arg(QDir::toNativeSeparators(readablePath(path)), reason)
                        .toStdString());
}

void replaceWith(const QString& path, const std::string& text)
{
    replaceFileWith(path, QByteArray(text.data(), qsizetype(text.size())));
}

}  // namespace

bool copyCapture(const QString& capturePath, const QString& path, const CaptureProgress& progress)
{
    QFile from;
    if (const QString reason = openRegularFile(from, capturePath, QIODevice::ReadOnly);
        !reason.isEmpty())
        fail(CannotReadFileText, capturePath, reason);
    // Written beside its place and put there once whole; not committed, the copy so far is
    // removed and the file at path stays as it was.
    FileReplacement to(path);
    std::vector<char> block(static_cast<std::size_t>(CopyBlock));
    const qint64 total = from.size();
    qint64 done = 0;
    for (;;) {
        const qint64 n = from.read(block.data(), CopyBlock);
        if (n < 0)
            fail(CannotReadFileText, capturePath, from.errorString());
        // The end is told by the read, not by total, which was taken once before the loop. An
        // empty capture ends here at once and gives an empty file.
        if (n == 0)
            break;
        to.write(block.data(), n);
        done += n;
        if (progress && !progress(done, total))
            return false;
    }
    to.commit();
    return true;
}

bool writeCaptureStatsCsv(const QString& capturePath, std::uint8_t sensorPos,
                          const ReferenceCurve* reference, const QString& path,
                          const CaptureProgress& progress)
{
    AdvanceTable table;
    CaptureReplay replay(table, sensorPos);
    if (!replayCaptureFile(capturePath, replay, progress))
        return false;
    replaceWith(path, formatStatsCsv(table.readAll(), reference));
    return true;
}

bool writeCaptureFramesCsv(const QString& capturePath, std::uint8_t sensorPos, const QString& path,
                           const CaptureProgress& progress)
{
    AdvanceTable table;
    CaptureReplay replay(table, sensorPos);
    const ArrivalIndex arrivals = readArrivalIndex(capturePath);
    // Written as it is made: a long run's rows would take three times its capture in memory.
    FileReplacement out(path);
    std::string csv = framesCsvHeader();
    std::uint64_t framesBefore = 0;
    const bool complete = replayCaptureFrames(
        capturePath, replay,
        [&](const Measurement& m) {
            // The row is timed during the replay, as the offset and the skipped bytes are those of
            // this moment. The first frame passes 0 frames before it.
            appendFramesCsvRow(csv,
                               frameSeconds(arrivals, replay.lastCrOffset(), framesBefore++,
                                            replay.counters().bytesSkipped),
                               m);
            if (csv.size() >= CsvPiece) {
                out.write(csv.data(), qint64(csv.size()));
                csv.clear();
            }
        },
        progress);
    if (!complete)
        return false;
    // The rows since the last full piece, with the header if no piece was full.
    out.write(csv.data(), qint64(csv.size()));
    out.commit();
    return true;
}
