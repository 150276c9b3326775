/*
 * Works out why a port will not open and puts the answer into one line of text. A trial open comes
 * first; when it fails on Unix, the device node's existence, access rights and owning group are
 * looked up, and both results together give the verdict. The list function merges the system's
 * names with the user's by device path before diagnosing each one. The text functions only read a
 * filled-in diagnosis, so the verdict and its supporting fields must be set before they are
 * called.
 */
#include "serial/PortDiagnosis.h"

#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"

#include <QSet>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace {

#ifdef Q_OS_UNIX
// Who may open the device node, seen from this process: its owning group, and whether the user
// is listed in that group without this process carrying it (joined after logging in).
struct NodeAccess {
    bool exists = true;
    // Stays true when the node cannot be examined, so that the error from the open alone decides
    // the verdict.
    bool allowed = true;
    QString group;
    bool memberNotYetActive = false;
};

// The effective group is compared separately because POSIX leaves open whether getgroups includes
// it. The first getgroups call only asks for the count, the second fills the list.
bool processHasGroup(gid_t gid)
{
    if (getegid() == gid)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // A failed second call gives -1, which must not be used as an offset from begin().
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

NodeAccess nodeAccess(const QString& device)
{
    NodeAccess node;
    const QByteArray path = device.toLocal8Bit();
    struct stat info {};
    if (stat(path.constData(), &info) != 0) {
        // Only these two errors prove that the path leads nowhere; after any other stat failure
        // the node still counts as existing.
        node.exists = errno != ENOENT && errno != ENOTDIR;
        return node;
    }
    node.allowed = access(path.constData(), R_OK | W_OK) == 0;
    if (node.allowed)
        return node;
    if (const group* owner = getgrgid(info.st_gid)) {
        node.group = QString::fromLocal8Bit(owner->gr_name);
        const passwd* user = getpwuid(geteuid());
        // A user's primary group comes from the passwd entry and need not appear in the group's
        // member list, so both are consulted.
        bool listed = user && user->pw_gid == info.st_gid;
        for (char** member = owner->gr_mem; user && !listed && member && *member; ++member)
            listed = qstrcmp(*member, user->pw_name) == 0;
        // The group database already lists the user but the process lacks the group: only a new
        // login picks it up.
        node.memberNotYetActive = listed && !processHasGroup(info.st_gid);
    }
    return node;
}
#endif

#ifdef Q_OS_LINUX
// The group serial devices belong to on the usual Linux distributions.
constexpr const char* SerialGroup = "dialout";
#endif

QString permissionAdvice(const PortDiagnosis& d)
{
    if (d.memberNotYetActive)
        return QStringLiteral(
                   "you are in the group '%1' that owns %2, but this login started before you "
                   "joined it. Log out and back in (or restart), then try again.")
            .arg(d.group, d.device);
#ifdef Q_OS_LINUX
    // A node left to root alone needs a rule giving it to the serial group, not root's group.
    const QString group = d.group.isEmpty() || d.group == QLatin1String("root")
                              ? QString::fromLatin1(SerialGroup)
                              : d.group;
    const QString owner = d.group.isEmpty() || d.group == QLatin1String("root")
                              ? QStringLiteral("serial devices usually belong to")
                              : QStringLiteral("%1 belongs to").arg(d.device);
    // The three-argument arg fills both places of %3 and does not rescan inserted text. For
    // /dev/ttyS0 owned by uucp it reads "On Linux /dev/ttyS0 belongs to the group 'uucp'".
    return QStringLiteral(
               "your user may not open %1. On Linux %2 the group '%3': join it with "
               "'sudo usermod -aG %3 $USER', then log out and back in.")
        .arg(d.device, owner, group);
#else
    if (!d.group.isEmpty())
        return QStringLiteral(
                   "your user may not open %1. It belongs to the group '%2': ask for that group "
                   "membership, then log out and back in.")
            .arg(d.device, d.group);
    return QStringLiteral("your user may not open %1. Ask the administrator for access to it.")
        .arg(d.device);
#endif
}

}  // namespace

// The order of the tests matters: missing access must be ruled out before a refusal can be read as
// busy.
PortVerdict classifyOpenFailure(OpenError error, bool accessAllowed)
{
    if (error == OpenError::NotFound)
        return PortVerdict::Absent;
    if (!accessAllowed)
        return PortVerdict::PermissionDenied;
    // With access to the node, a refusal means someone holds it: a lock file, an exclusive
    // open (EBUSY), or on Windows a handle another program has (ERROR_ACCESS_DENIED).
    if (error == OpenError::Refused)
        return PortVerdict::Busy;
    return PortVerdict::Failed;
}

PortDiagnosis diagnosePort(const QString& name)
{
    PortDiagnosis d;
    d.name = name;
    d.device = devicePath(name);
    const OpenAttempt attempt = tryOpen(name);
    if (attempt.error == OpenError::None) {
        d.verdict = PortVerdict::Opens;
        return d;
    }
    d.systemText = attempt.systemText;
    // Where no node is examined this stays true, so a refused open is reported as busy.
    bool accessAllowed = true;
#ifdef Q_OS_UNIX
    const NodeAccess node = nodeAccess(d.device);
    if (!node.exists) {
        d.verdict = PortVerdict::Absent;
        return d;
    }
    accessAllowed = node.allowed;
    d.group = node.group;
    d.memberNotYetActive = node.memberNotYetActive;
#endif
    d.verdict = classifyOpenFailure(attempt.error, accessAllowed);
    return d;
}

QList<PortDiagnosis> diagnosePorts(const QStringList& systemCandidates, const QStringList& named)
{
    // A named path and a system name of the same device are one port; the system's name wins.
    QStringList all = systemCandidates;
    // Keyed by device path, so on Unix "ttyUSB0" from the system and "/dev/ttyUSB0" from the user
    // meet in one entry.
    QSet<QString> devices;
    for (const QString& name : systemCandidates)
        devices.insert(devicePath(name));
    // Records every device the user named, including those already among the candidates, so that
    // an absent one is still reported under the system's name.
    QSet<QString> namedDevices;
    for (const QString& name : named) {
        namedDevices.insert(devicePath(name));
        if (!devices.contains(devicePath(name))) {
            devices.insert(devicePath(name));
            all << name;
        }
    }
    std::stable_sort(all.begin(), all.end(), naturalLess);
    all.removeDuplicates();

    QList<PortDiagnosis> list;
    for (const QString& name : all) {
        PortDiagnosis d = diagnosePort(name);
        if (d.verdict == PortVerdict::Absent && !namedDevices.contains(d.device))
            continue;
        list << d;
    }
    return list;
}

QString diagnosisLine(const PortDiagnosis& d)
{
    switch (d.verdict) {
        case PortVerdict::Opens:
            return QStringLiteral("%1: opens").arg(d.name);
        case PortVerdict::PermissionDenied:
            return QStringLiteral("%1: permission denied: %2").arg(d.name, permissionAdvice(d));
        case PortVerdict::Busy:
            return QStringLiteral(
                       "%1: busy: another program holds it open. Close that program (another "
                       "Torvidane, a serial terminal, a modem manager) and try again.")
                .arg(d.name);
        case PortVerdict::Absent:
            return QStringLiteral(
                       "%1: absent: there is no device %2. Check that the adapter is plugged in "
                       "and the name is right.")
                .arg(d.name, d.device);
        case PortVerdict::Failed:
            break;
    }
    // Reached by the Failed verdict, the only one that quotes the system's own words.
    return QStringLiteral("%1: cannot be opened: %2. Check the device and its driver.")
        .arg(d.name, d.systemText);
}

QString noPortsText()
{
#ifdef Q_OS_WIN
    // The range matches the names systemPortCandidates generates on Windows.
    return QStringLiteral(
        "No serial port found among COM1 to COM255. Plug in the sensor box's adapter (Device "
        "Manager lists it under Ports (COM & LPT)), or name the port with --port.");
#else
    return QStringLiteral(
        "No serial port found. Plug in the sensor box's adapter (USB adapters show up as "
        "ttyUSB0 or ttyACM0 on Linux), or name the device with --port.");
#endif
}
