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
#include <memory>
#include <utility>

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

// The first bytes written, as many as firstLine may look at.
constexpr qsizetype HeadBytes = 64;

}  // namespace

// A replacement under way: the bytes go to a temporary file beside the target, which takes the
// target's place on commit.
struct FileReplacement::Way {
    explicit Way(QString shown) : shownPath(std::move(shown)) {}
    virtual ~Way() = default;
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;
    virtual void write(const char* data, qint64 size) = 0;
    virtual void commit() = 0;

    void keepHead(const char* data, qint64 size)
    {
        if (head.size() < HeadBytes)
            head.append(data, std::min(size, qint64(HeadBytes - head.size())));
    }

    QString shownPath;  // the target as the messages name it
    QByteArray head;    // the first bytes written, by which leftovers are known
};

namespace {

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
#else
// Only the system's own names are used here.
struct OpenFolder {};
#endif

// Writes through QSaveFile at openPath (the target's name, or another way to it).
class ThroughQt : public FileReplacement::Way {
public:
    // folder, when given, is what openPath goes through: kept open while the file is written.
    ThroughQt(const QString& openPath, const QString& shown,
              std::unique_ptr<OpenFolder> folder = {})
        : Way(shown), m_folder(std::move(folder)), m_file(openPath)
    {
        // Unbuffered, and every short write retried: a buffered QSaveFile that runs out of space
        // part-way keeps the bytes that fitted, reports no error and commits a cut file.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throwError(CannotCreateFileText, shownPath, m_file.errorString());
    }

    void write(const char* data, qint64 size) override
    {
        keepHead(data, size);
        qint64 written = 0;
        while (written < size) {
            const qint64 chunk = m_file.write(data + written, size - written);
            if (chunk <= 0) {
                const QString reason = m_file.errorString();
                m_file.cancelWriting();
                throwError(CannotWriteFileText, shownPath, reason);
            }
            written += chunk;
        }
    }

    // Without a commit the temporary file is removed and the old target stays as it was.
    void commit() override
    {
        if (!m_file.commit())
            throwError(CannotWriteFileText, shownPath, m_file.errorString());
        removeLeftovers(m_file.fileName(), head);
    }

private:
    std::unique_ptr<OpenFolder> m_folder;  // destroyed after the file
    QSaveFile m_file;
};

#ifdef Q_OS_UNIX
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

// What QSaveFile does, for a name Qt cannot spell: the bytes go to a new "NAME.XXXXXX" beside
// the target, reach the disk, and are renamed over the target in one step.
class Raw : public FileReplacement::Way {
public:
    Raw(std::unique_ptr<OpenFolder> folder, QByteArray name, const QString& shown)
        : Way(shown), m_folder(std::move(folder)), m_name(std::move(name))
    {
        static constexpr char Letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::minstd_rand pick(seed());
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temporary = m_name + '.';
            for (int i = 0; i < 6; ++i)
                m_temporary += Letters[pick() % (sizeof(Letters) - 1)];
            m_fd = ::openat(m_folder->fd, m_temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                throwError(CannotCreateFileText, shownPath, systemReason());
        }
        if (m_fd < 0)
            throwError(CannotCreateFileText, shownPath, systemReason());
        // A replaced file keeps its permissions, as QSaveFile keeps them.
        struct stat old {};
        if (::fstatat(m_folder->fd, m_name.constData(), &old, 0) == 0)
            ::fchmod(m_fd, old.st_mode & 07777);
    }

    ~Raw() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlinkat(m_folder->fd, m_temporary.constData(), 0);
        }
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void write(const char* data, qint64 size) override
    {
        keepHead(data, size);
        for (qint64 written = 0; written < size;) {
            const ssize_t chunk = ::write(m_fd, data + written, size_t(size - written));
            if (chunk < 0 && errno == EINTR)
                continue;
            if (chunk <= 0)
                giveUp(chunk < 0 ? systemReason() : QStringLiteral("Nothing could be written."));
            written += chunk;
        }
    }

    void commit() override
    {
        if (::fdatasync(m_fd) != 0)
            giveUp(systemReason());
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) {
            const QString reason = systemReason();
            ::unlinkat(m_folder->fd, m_temporary.constData(), 0);
            throwError(CannotWriteFileText, shownPath, reason);
        }
        if (::renameat(m_folder->fd, m_temporary.constData(), m_folder->fd, m_name.constData()) !=
            0) {
            const QString reason = systemReason();
            ::unlinkat(m_folder->fd, m_temporary.constData(), 0);
            throwError(CannotWriteFileText, shownPath, reason);
        }
        removeRawLeftovers(m_folder->fd, m_name, head);
    }

private:
    [[noreturn]] void giveUp(const QString& reason)
    {
        ::close(std::exchange(m_fd, -1));
        ::unlinkat(m_folder->fd, m_temporary.constData(), 0);
        throwError(CannotWriteFileText, shownPath, reason);
    }

    std::unique_ptr<OpenFolder> m_folder;
    QByteArray m_name;
    QByteArray m_temporary;
    int m_fd = -1;
};

// A target whose folder or name holds bytes Qt cannot spell: the folder is opened by its bytes
// and written into through its descriptor. So is a target that is a link (link set): the link
// itself is replaced, never the file it leads to, which QSaveFile would write.
std::unique_ptr<FileReplacement::Way> rawWay(const QString& path, bool link)
{
    const QFileInfo target(path);
    auto folder = std::make_unique<OpenFolder>(pathBytes(target.path()));
    if (folder->fd < 0)
        throwError(CannotCreateFileText, path, systemReason());
    const QString name = target.fileName();
#ifdef Q_OS_LINUX
    // The folder's descriptor names it for QSaveFile, so its temporary file, the commit's
    // rename and the leftovers' clean-up stay in that folder as for any other target; the
    // descriptor stays open until the file is written.
    if (!holdsRawBytes(name) && !link) {
        const QString through = QStringLiteral("/proc/self/fd/%1/%2").arg(folder->fd).arg(name);
        return std::make_unique<ThroughQt>(through, path, std::move(folder));
    }
#endif
    return std::make_unique<Raw>(std::move(folder), pathBytes(name), path);
}
#endif

}  // namespace

FileReplacement::FileReplacement(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    const bool link = ::lstat(pathBytes(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
    if (holdsRawBytes(path) || link) {
        m_way = rawWay(path, link);
        return;
    }
#endif
    m_way = std::make_unique<ThroughQt>(path, path);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(const char* data, qint64 size)
{
    m_way->write(data, size);
}

void FileReplacement::commit()
{
    m_way->commit();
}

void replaceFileWith(const QString& path, const QByteArray& bytes)
{
    FileReplacement file(path);
    file.write(bytes);
    file.commit();
}
