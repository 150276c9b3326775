#include "storage/RunLock.h"

#include "storage/RegularFile.h"
#include "storage/SystemPath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

bool RunLock::take(const QString& path, bool create)
{
    release();
    m_reason = notRegularReason(path);
    if (!m_reason.isEmpty())
        return false;
#ifdef _WIN32
    // Locked bytes cannot be read or written by another handle on Windows: the lock is taken far
    // beyond any capture's end, where nobody reads.
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_reason = QStringLiteral("It cannot be opened (error %1).").arg(::GetLastError());
        return false;
    }
    OVERLAPPED beyond{};
    beyond.OffsetHigh = 0x7fffffff;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &beyond)) {
        ::CloseHandle(handle);
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
#else
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    int fd = -1;
    do {
        fd = ::open(pathBytes(path).constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        m_reason = QStringLiteral("It is not a regular file.");
        ::close(fd);
        return false;
    }
    // flock, not fcntl: its lock belongs to this open, so a second open in the same process
    // (the listing beside the writer) sees it as another's.
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno != EWOULDBLOCK)
            m_reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_handle = fd;
#endif
    return true;
}

void RunLock::release()
{
    if (m_handle == NoHandle)
        return;
#ifdef _WIN32
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::close(static_cast<int>(m_handle));
#endif
    m_handle = NoHandle;
}

bool runLocked(const QString& path)
{
    RunLock probe;
    return !probe.take(path) && probe.reason().isEmpty();
}
