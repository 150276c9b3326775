// A pseudo-terminal's device path as a port name, the form the program is given it in; whether
// this process holds the device open, and who does, for the message of a failed check.
#pragma once

#include "tools/common/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

inline QString pathOf(const PseudoTerminal& pty)
{
    return QString::fromStdString(pty.slavePath());
}

// True while a descriptor of this process (the program under test) refers to the slave side.
// Unlike PseudoTerminal::hasListener(), which sees every process on the machine, this cannot be
// made true by another test that opens a path the kernel has since given to this device.
inline bool heldHere(const PseudoTerminal& pty)
{
    const QString slave = pathOf(pty);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == slave)
            return true;
    }
    return false;
}

// True while a descriptor of the process pid (a child the test started) refers to the slave side.
inline bool heldBy(const PseudoTerminal& pty, qint64 pid)
{
    const QString slave = pathOf(pty);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == slave)
            return true;
    }
    return false;
}

// The processes that have the slave side open, as "pid (name)"; only those whose descriptors
// this user may read are seen.
inline QString holdersOf(const PseudoTerminal& pty)
{
    const QString slave = pathOf(pty);
    QStringList holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() != slave)
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name = comm.open(QIODevice::ReadOnly)
                                     ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                     : QString();
            holders << pid + QStringLiteral(" (") + name + QLatin1Char(')');
            break;
        }
    }
    return slave + QStringLiteral(" held by: ") + holders.join(QStringLiteral(", "));
}
