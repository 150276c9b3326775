/*
 * Tells from a file's type whether it may be opened, and opens it without blocking. On Unix,
 * openRegularFile checks the name, opens a descriptor, checks that again, and hands it to the
 * QFile; elsewhere QFileInfo and a plain open do the work. Reasons travel as strings, and an empty
 * one means no objection.
 */
#include "storage/RegularFile.h"

#include "storage/SystemPath.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

#ifdef Q_OS_UNIX
QString reasonOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder, not a file.");
    if (S_ISFIFO(mode))
        return QStringLiteral("It is a FIFO (named pipe), not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("It is a device, not a file.");
    if (S_ISSOCK(mode))
        return QStringLiteral("It is a socket, not a file.");
    return QStringLiteral("It is not a regular file.");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

}  // namespace

QString notRegularReason(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    // A failed stat is no objection: a missing file may be about to be created, and for other
    // causes the open gives the system's reason.
    if (::stat(pathBytes(path).constData(), &status) != 0)
        return {};
    return reasonOfMode(status.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("It is a folder, not a file.")
                        : QStringLiteral("It is not a regular file.");
#endif
}

QString openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode)
{
    // Looked at first: a FIFO opened for writing without a reader fails with a reason that
    // says nothing of what the name is.
    QString reason = notRegularReason(path);
    if (!reason.isEmpty())
        return reason;
#ifdef Q_OS_UNIX
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the process's controlling one.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode & QIODevice::WriteOnly)
        flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & QIODevice::Truncate)
        flags |= O_CREAT | O_TRUNC;
    int fd = -1;
    do {
        fd = ::open(pathBytes(path).constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return systemReason(errno);
    // Looked at again through the open file: the name may have changed hands in between.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = systemReason(errno);
    } else {
        reason = reasonOfMode(status.st_mode);
    }
    // O_NONBLOCK was needed for the open alone; the other status flags are kept.
    if (reason.isEmpty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = systemReason(errno);
    // Truncate is taken out because ::open has done it already. On success the QFile owns the
    // descriptor and closes it.
    if (reason.isEmpty() &&
        !file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle))
        reason = file.errorString();
    if (!reason.isEmpty()) {
        ::close(fd);
        return reason;
    }
    return {};
#else
    file.setFileName(path);
    if (!file.open(mode))
        return file.errorString();
    return {};
#endif
}
