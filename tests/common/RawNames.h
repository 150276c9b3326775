// File names that are not UTF-8, and reading and writing files by the bytes of their names, for
// the tests of names as the system gives them (POSIX only).
#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

// The raw names the tests make: Latin-1 bytes, as an older system or a USB stick writes them.
inline const QByteArray RawFolder = "caf\xe9";     // "café" in Latin-1
inline const QByteArray RawFile = "s\xe9rie.bin";  // "série.bin" in Latin-1

inline QByteArray readRaw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

inline bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}
