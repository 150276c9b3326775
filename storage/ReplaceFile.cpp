// Writing an export so that it replaces its target whole or not at all.
#include "storage/ReplaceFile.h"

#include "core/UserError.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#endif

namespace {

[[noreturn]] void throwError(const char* text, const QString& path, const QString& reason)
{
    throw UserError(QString::fromLatin1(text)
                        .arg(QDir::toNativeSeparators(readablePath(path)), reason)
                        .toStdString());
}

// The first line of what is written, by which a leftover of an earlier write of the same file
// is known; empty when it is too short to tell ours from anything else.
QByteArray firstLine(const QByteArray& bytes)
{
    constexpr qsizetype Longest = 12;
    constexpr qsizetype Shortest = 8;
    qsizetype end = bytes.indexOf('\n');
    if (end < 0 || end > Longest)
        end = std::min(bytes.size(), Longest);
    return end < Shortest ? QByteArray() : bytes.left(end);
}

// A write ended before its commit (the program killed) leaves its temporary file "NAME.XXXXXX"
// beside the target. Once a write of the same file has succeeded, such files are removed: only
// regular files named so, whose bytes begin as this write's did.
void removeLeftovers(const QString& path, const QByteArray& bytes)
{
    const QByteArray start = firstLine(bytes);
    if (start.isEmpty())
        return;
    const QFileInfo target(path);
    // Matched by hand, not by a regular expression or a name filter (one too): sidecars are
    // written on the listing thread, which must match none (see RunListing.h).
    const QString base = target.fileName();
    const auto temporary = [&base](const QString& name) {
        if (name.size() != base.size() + 7 || !name.startsWith(base) || name[base.size()] != u'.')
            return false;
        return std::all_of(name.end() - 6, name.end(), [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        });
    };
    const QStringList names =
        target.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        if (!temporary(name))
            continue;
        const QString leftover = target.absoluteDir().filePath(name);
        if (!notRegularReason(leftover).isEmpty())
            continue;
        QFile file;
        if (!openRegularFile(file, leftover, QIODevice::ReadOnly).isEmpty())
            continue;
        const bool ours = file.read(start.size()) == start;
        file.close();
        if (ours)
            QFile::remove(leftover);
    }
}

// Writes through QSaveFile at openPath (the target's name, or another way to it); shownPath is
// the target as the messages name it.
void saveThrough(const QString& openPath, const QString& shownPath, const QByteArray& bytes)
{
    QSaveFile file(openPath);
    // Unbuffered, and every short write retried: a buffered QSaveFile that runs out of space
    // part-way keeps the bytes that fitted, reports no error and commits a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throwError(CannotCreateFileText, shownPath, file.errorString());
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 chunk = file.write(bytes.constData() + written, bytes.size() - written);
        if (chunk <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throwError(CannotWriteFileText, shownPath, reason);
        }
        written += chunk;
    }
    // Without a commit the temporary file is removed and the old target stays as it was.
    if (!file.commit())
        throwError(CannotWriteFileText, shownPath, file.errorString());
    removeLeftovers(openPath, bytes);
}

#ifdef Q_OS_UNIX
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A descriptor of the open folder, closed when it goes.
struct OpenFolder {
    explicit OpenFolder(const QByteArray& path)
        : fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd;
};

// What QSaveFile does, for a name Qt cannot spell: the bytes go to a new "NAME.XXXXXX" beside
// the target, reach the disk, and are renamed over the target in one step.
void saveRaw(int folder, const QByteArray& name, const QString& shownPath, const QByteArray& bytes)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = name + '.';
        for (int i = 0; i < 6; ++i)
            temporary += Letters[pick() % (sizeof(Letters) - 1)];
        fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throwError(CannotCreateFileText, shownPath, systemReason());
    }
    if (fd < 0)
        throwError(CannotCreateFileText, shownPath, systemReason());
    // A replaced file keeps its permissions, as QSaveFile keeps them.
    struct stat old {};
    if (::fstatat(folder, name.constData(), &old, 0) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    const auto giveUp = [&](const QString& reason) {
        ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        throwError(CannotWriteFileText, shownPath, reason);
    };
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t chunk =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (chunk < 0 && errno == EINTR)
            continue;
        if (chunk <= 0)
            giveUp(chunk < 0 ? systemReason() : QStringLiteral("Nothing could be written."));
        written += chunk;
    }
    if (::fdatasync(fd) != 0)
        giveUp(systemReason());
    if (::close(fd) != 0) {
        fd = -1;
        const QString reason = systemReason();
        ::unlinkat(folder, temporary.constData(), 0);
        throwError(CannotWriteFileText, shownPath, reason);
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        const QString reason = systemReason();
        ::unlinkat(folder, temporary.constData(), 0);
        throwError(CannotWriteFileText, shownPath, reason);
    }
}

// removeLeftovers for a name Qt cannot spell: the folder listed and the files opened by their
// bytes.
void removeRawLeftovers(int folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray start = firstLine(bytes);
    const int listed = start.isEmpty() ? -1 : ::dup(folder);
    if (listed < 0)
        return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    const auto isTemporary = [&name](const QByteArray& entry) {
        if (entry.size() != name.size() + 7 || !entry.startsWith(name + '.'))
            return false;
        return std::all_of(entry.end() - 6, entry.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
    };
    QList<QByteArray> ours;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        struct stat status {};
        if (!isTemporary(entryName) ||
            ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        const int fd =
            ::openat(folder, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray head(start.size(), '\0');
        const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
        ::close(fd);
        if (got == head.size() && head == start)
            ours << entryName;
    }
    ::closedir(dir);
    for (const QByteArray& leftover : ours)
        ::unlinkat(folder, leftover.constData(), 0);
}

// A target whose folder or name holds bytes Qt cannot spell: the folder is opened by its bytes
// and written into through its descriptor. So is a target that is a link (link set): the link
// itself is replaced, never the file it leads to, which QSaveFile would write.
void replaceRawPath(const QString& path, const QByteArray& bytes, bool link = false)
{
    const QFileInfo target(path);
    const OpenFolder folder(pathBytes(target.path()));
    if (folder.fd < 0)
        throwError(CannotCreateFileText, path, systemReason());
    const QString name = target.fileName();
#ifdef Q_OS_LINUX
    // The folder's descriptor names it for QSaveFile, so its temporary file, the commit's
    // rename and the leftovers' clean-up stay in that folder as for any other target.
    if (!holdsRawBytes(name) && !link) {
        saveThrough(QStringLiteral("/proc/self/fd/%1/%2").arg(folder.fd).arg(name), path, bytes);
        return;
    }
#endif
    saveRaw(folder.fd, pathBytes(name), path, bytes);
    removeRawLeftovers(folder.fd, pathBytes(name), bytes);
}
#endif

}  // namespace

void replaceFileWith(const QString& path, const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    const bool link = ::lstat(pathBytes(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
    if (holdsRawBytes(path) || link) {
        replaceRawPath(path, bytes, link);
        return;
    }
#endif
    saveThrough(path, path, bytes);
}
