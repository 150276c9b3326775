#include "storage/CaptureFile.h"

#include "core/UserError.h"
#include "storage/StorageNames.h"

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
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwError(QString::fromLatin1(CannotReadFileText).arg(shown, file.errorString()));
    const qint64 total = file.size();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(ReadBlock));
    qint64 done = 0;
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char*>(block.data()), ReadBlock);
        if (n < 0)
            throwError(QString::fromLatin1(CannotReadFileText).arg(shown, file.errorString()));
        if (n == 0)
            break;
        replay.feed(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(n)));
        done += n;
        if (progress && !progress(done, total))
            return false;
    }
    if (replay.frames() == 0)
        throwError(QString::fromLatin1(NotACaptureText).arg(shown));
    return true;
}
