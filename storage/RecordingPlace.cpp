#include "storage/RecordingPlace.h"

#include "storage/SystemPath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr qint64 CopyBlock = qint64{1} << 20;

// A name for the kept bytes in the nearest folder left of path's: its own name if free there,
// else "name-1.bin", "name-2.bin" and so on.
QString keptName(const QString& path, int attempt)
{
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    // Looked at by its bytes: a folder whose name is not UTF-8 is there all the same.
    const auto exists = [](const QDir& at) {
        struct stat status {};
        return ::stat(pathBytes(at.absolutePath()).constData(), &status) == 0 &&
               S_ISDIR(status.st_mode);
    };
    while (!exists(folder) && !folder.isRoot())
        folder.setPath(QFileInfo(folder.absolutePath()).absolutePath());
    if (attempt == 0)
        return folder.filePath(info.fileName());
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return folder.filePath(
        QStringLiteral("%1-%2%3").arg(info.completeBaseName()).arg(attempt).arg(suffix));
}

// Copies the open file's bytes into a new file; its name, or the reason it failed.
bool keepBytes(QFile& file, const QString& path, QString& keptPath, QString& reason)
{
    QFile kept;
    for (int attempt = 0; attempt < 100; ++attempt) {
        keptPath = keptName(path, attempt);
        // Never over a file that is there: the kept bytes go to a name of their own. Opened by
        // its bytes, which Qt would not spell back for a name that is not UTF-8.
        const int fd = ::open(pathBytes(keptPath).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            if (!kept.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                reason = kept.errorString();
                return false;
            }
            break;
        }
        if (errno != EEXIST) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    if (!kept.isOpen()) {
        reason = QStringLiteral("No free name was found for it.");
        return false;
    }
    const qint64 end = file.pos();
    if (!file.seek(0)) {
        reason = file.errorString();
        return false;
    }
    QByteArray block;
    for (qint64 done = 0; done < end;) {
        block = file.read(std::min(CopyBlock, end - done));
        if (block.isEmpty()) {
            reason = file.errorString();
            return false;
        }
        if (kept.write(block) != block.size()) {
            reason = kept.errorString();
            return false;
        }
        done += block.size();
    }
    if (!kept.flush()) {
        reason = kept.errorString();
        return false;
    }
    return true;
}
#endif

}  // namespace

QString lostRecordingPlace(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    // The name first, the file's own links after: a removal between the two then shows as
    // no links left, never as a name that went elsewhere.
    struct stat named {};
    const bool nameFound = ::stat(pathBytes(path).constData(), &named) == 0;
    struct stat own {};
    if (::fstat(file.handle(), &own) != 0)
        return {};
    const bool sameFile = nameFound && named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    if (sameFile && own.st_nlink > 0)
        return {};
    const QString shown = QDir::toNativeSeparators(readablePath(path));
    if (own.st_nlink > 0) {
#ifdef Q_OS_LINUX
        // Read by its bytes: where it went may be a name that is not UTF-8.
        char target[4096];
        const QByteArray link =
            QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(file.handle());
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && length < ssize_t(sizeof target))
            return QStringLiteral(
                       "\"%1\" was moved away while recording (its folder was moved "
                       "or renamed); what was recorded is in \"%2\".")
                .arg(shown, QDir::toNativeSeparators(
                                readablePath(pathFromBytes(QByteArray(target, length)))));
#endif
        return QStringLiteral(
                   "\"%1\" was moved away while recording (its folder was moved or "
                   "renamed); what was recorded stays in the file where it went.")
            .arg(shown);
    }
    QString keptPath;
    QString reason;
    const qint64 size = file.pos();
    if (keepBytes(file, path, keptPath, reason))
        return QStringLiteral(
                   "\"%1\" was removed while recording; what was recorded (%2 bytes) "
                   "is kept in \"%3\".")
            .arg(shown)
            .arg(size)
            .arg(QDir::toNativeSeparators(readablePath(keptPath)));
    return QStringLiteral(
               "\"%1\" was removed while recording, and what was recorded (%2 bytes) "
               "could not be kept in \"%3\". %4")
        .arg(shown)
        .arg(size)
        .arg(QDir::toNativeSeparators(readablePath(keptPath)), reason);
#else
    Q_UNUSED(file);
    Q_UNUSED(path);
    return {};
#endif
}
