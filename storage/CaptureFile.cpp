/*
 * Feeds a capture file to a replay in fixed-size blocks, so the memory used here does not grow
 * with the file. Both entry points share one loop, which feeds a block before it reports progress
 * on it. The loop ends at the end of the file, on a cancel, or with a UserError.
 */
#include "storage/CaptureFile.h"

#include "core/UserError.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr qint64 ReadBlock = qint64{1} << 18;

[[noreturn]] void throwError(const QString& text)
{
    throw UserError(text.toStdString());
}

}  // namespace

bool replayCaptureFile(const QString& path, CaptureReplay& replay, const CaptureProgress& progress)
{
    // The empty function makes the loop below feed the replay without a callback.
    return replayCaptureFrames(path, replay, {}, progress);
}

bool replayCaptureFrames(const QString& path, CaptureReplay& replay,
                         const std::function<void(const Measurement&)>& measured,
                         const CaptureProgress& progress)
{
    const QString shown = QDir::toNativeSeparators(readablePath(path));
    QFile file;
    // A FIFO, a terminal, /dev/zero: refused before any read, which would wait or never end.
    const QString reason = openRegularFile(file, path, QIODevice::ReadOnly);
    if (!reason.isEmpty())
        throwError(QString::fromLatin1(CannotReadFileText).arg(shown, reason));
    const qint64 total = file.size();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(ReadBlock));
    qint64 done = 0;
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char*>(block.data()), ReadBlock);
        if (n < 0)
            throwError(QString::fromLatin1(CannotReadFileText).arg(shown, file.errorString()));
        // The end is found by reading, not from total, which only serves the progress report.
        if (n == 0)
            break;
        const std::span<const std::uint8_t> bytes(block.data(), static_cast<std::size_t>(n));
        if (measured)
            replay.feed(bytes, measured);
        else
            replay.feed(bytes);
        done += n;
        // Asked after the last block too: a cancel there still gives false, and a cancelled replay
        // keeps the blocks already fed.
        if (progress && !progress(done, total))
            return false;
    }
    // An empty file comes here without a single feed, so with a fresh replay it is refused as
    // well.
    if (replay.frames() == 0)
        throwError(QString::fromLatin1(NotACaptureText).arg(shown));
    return true;
}
