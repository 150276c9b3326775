/*
 * Turns an attempt to open a serial port into a verdict and a sentence telling the user what to
 * do. diagnosePort() makes the attempt first and, when it fails on Unix, asks the file system
 * about the node, lets classifyOpenFailure() weigh both answers, and then fills in the detail that
 * fits the verdict. diagnosePorts() runs this over a merged, sorted list of names, and
 * diagnosisLine() words one result. The file-local helpers read groups, lock files and /proc.
 * Nothing is kept between calls, so a diagnosis describes only the moment it was made.
 */
#include "serial/PortDiagnosis.h"

#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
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
    // Both flags start true, so a stat() that fails for a reason other than a missing path accuses
    // neither the node nor the user, and the open error decides.
    bool exists = true;
    bool allowed = true;
    QString group;
    bool memberNotYetActive = false;
};

// Asks about the groups this process really carries, not those the group database lists for the
// user; nodeAccess() compares the two. The effective group is tested separately because
// getgroups() need not include it.
bool processHasGroup(gid_t gid)
{
    if (getegid() == gid)
        return true;
    // With a size of 0, getgroups() writes nothing and returns how many entries there are, which
    // sizes the vector below.
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // Only the first got entries were filled in. Testing got first also keeps a -1 from forming an
    // iterator before the beginning.
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

NodeAccess nodeAccess(const QString& device)
{
    NodeAccess node;
    const QByteArray path = device.toLocal8Bit();
    struct stat info {};
    if (stat(path.constData(), &info) != 0) {
        // ENOENT and ENOTDIR are the errors that prove there is no such node. With another one,
        // such as EACCES on a parent folder, the node counts as existing.
        node.exists = errno != ENOENT && errno != ENOTDIR;
        return node;
    }
    node.allowed = access(path.constData(), R_OK | W_OK) == 0;
    if (node.allowed)
        return node;
    // A group id without a database entry gives null; the group name then stays empty and
    // permissionAdvice() falls back to general wording.
    if (const group* owner = getgrgid(info.st_gid)) {
        node.group = QString::fromLocal8Bit(owner->gr_name);
        const passwd* user = getpwuid(geteuid());
        // The user's primary group comes from the passwd entry, since the member list of a group
        // usually leaves out those who have it as primary. The loop then searches that
        // null-terminated list for the user's name.
        bool listed = user && user->pw_gid == info.st_gid;
        for (char** member = owner->gr_mem; user && !listed && member && *member; ++member)
            listed = qstrcmp(*member, user->pw_name) == 0;
        node.memberNotYetActive = listed && !processHasGroup(info.st_gid);
    }
    return node;
}

// What a node that opens as no terminal is, in words; empty when it is a terminal after all.
QString nonTerminalKind(const QString& device)
{
    // The stat() checks come first so that only a character device is opened here; opening a FIFO
    // or a regular file would tell nothing more.
    const QByteArray path = device.toLocal8Bit();
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return {};
    if (S_ISREG(info.st_mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket");
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("a device that is no terminal");
    // A character device: a terminal only if it says so (/dev/null, /dev/zero do not).
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Empty means "cannot tell" here as well as "is a terminal", and in both cases diagnosePort()
    // leaves the verdict at Failed.
    if (fd < 0)
        return {};
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal ? QString() : QStringLiteral("a device that is no terminal");
}

// The process id a lock file names: QLockFile's first line, or the decimal text that the
// older serial programs write (padded with spaces).
qint64 lockOwner(const QString& lockPath)
{
    QFile file(lockPath);
    // The isFile() test keeps folders and FIFOs from being opened; a FIFO without a writer could
    // block the read.
    if (!QFileInfo(lockPath).isFile() || !file.open(QIODevice::ReadOnly))
        return 0;
    // At most 64 bytes are read, however long the file is. Trimming turns "       812\n" into
    // "812".
    const QByteArray first = file.readLine(64).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    // Zero stands for "no owner": an unreadable file, text that is no number, and a number below 1
    // all end there.
    return ok && pid > 0 ? pid : 0;
}

QString processText(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name;
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.readLine(64).trimmed());
    // Without a readable comm entry the number alone is given: "process 812" rather than "process
    // 812 (minicom)".
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                          : QStringLiteral("process %1 (%2)").arg(pid).arg(name);
}
#endif

#ifdef Q_OS_LINUX
// The group serial devices belong to on the usual Linux distributions.
constexpr const char* SerialGroup = "dialout";
#endif

QString permissionAdvice(const PortDiagnosis& d)
{
    // Checked first, because someone already listed in the group gains nothing from being told to
    // join it.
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
    // The three-argument arg() replaces its markers in one pass, so a "%" inside a device path is
    // not taken for a marker, and both uses of %3 get the group.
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

// The order of the tests matters: a missing device has no permissions to discuss, and a refusal
// counts as Busy only once lack of access is ruled out. For example, Refused with accessAllowed
// false gives PermissionDenied, and with true gives Busy.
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
    // Stays true where no node can be examined, so that a refusal there reads as Busy.
    bool accessAllowed = true;
#ifdef Q_OS_UNIX
    const NodeAccess node = nodeAccess(d.device);
    // A missing node settles the verdict whatever error the attempt reported.
    if (!node.exists) {
        d.verdict = PortVerdict::Absent;
        return d;
    }
    accessAllowed = node.allowed;
    d.group = node.group;
    d.memberNotYetActive = node.memberNotYetActive;
#endif
    d.verdict = classifyOpenFailure(attempt.error, accessAllowed);
#ifdef Q_OS_UNIX
    // Only an otherwise unexplained failure is examined for its kind, as that check may open the
    // node a second time.
    if (d.verdict == PortVerdict::Failed) {
        d.kind = nonTerminalKind(d.device);
        if (!d.kind.isEmpty())
            d.verdict = PortVerdict::NotSerial;
    }
#endif
    // Looked up for Busy alone, since the search can walk the open files of every process.
    if (d.verdict == PortVerdict::Busy)
        d.holder = portHolder(d.device);
    return d;
}

QString portHolder(const QString& device)
{
#ifdef Q_OS_UNIX
    // The lock file's name as QSerialPort and the older serial programs make it: the name below
    // /dev (or the whole path), each "/" a "_", after "LCK..".
    QString base = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    // For example, /dev/pts/3 becomes "pts_3", looked for as /run/lock/LCK..pts_3 and then in the
    // other folders.
    base.replace(u'/', u'_');
    for (const char* folder : {"/run/lock", "/var/lock", "/etc/locks", "/var/spool/locks",
                               "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev"}) {
        const qint64 pid = lockOwner(QString::fromLatin1(folder) + QStringLiteral("/LCK..") + base);
        // A lock can outlive the program that wrote it, so its process must still have a /proc
        // entry before it is named.
        if (pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            return processText(pid);
    }
    // No lock: a program that holds the device exclusively shows it among its open files.
    const QString target = QFileInfo(device).canonicalFilePath();
    // The links under /proc/<pid>/fd name the real node, so a symbolic link to the device has to
    // be resolved before comparing. An empty result means the path does not exist.
    if (target.isEmpty())
        return {};
    const QDir proc(QStringLiteral("/proc"));
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        // /proc also holds folders that are no processes; only the numeric names are process ids.
        if (!numeric)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        // QDir::System makes the listing include links to device nodes. A folder this user may not
        // read yields no entries, so its process is passed over.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == target)
                return processText(id);
        }
    }
#else
    Q_UNUSED(device);
#endif
    return {};
}

QList<PortDiagnosis> diagnosePorts(const QStringList& systemCandidates, const QStringList& named)
{
    // A named path and a system name of the same device are one port; the system's name wins.
    QStringList all = systemCandidates;
    QSet<QString> devices;
    for (const QString& name : systemCandidates)
        devices.insert(devicePath(name));
    // Records each device the user named, including one dropped below as a repeat of a system
    // candidate, so that it is still reported when absent.
    QSet<QString> namedDevices;
    for (const QString& name : named) {
        namedDevices.insert(devicePath(name));
        if (!devices.contains(devicePath(name))) {
            devices.insert(devicePath(name));
            all << name;
        }
    }
    // Sorting and removing repeats both work on the names' text; spellings that differ but share a
    // device were already merged above for the named ports.
    std::stable_sort(all.begin(), all.end(), naturalLess);
    all.removeDuplicates();

    QList<PortDiagnosis> list;
    for (const QString& name : all) {
        PortDiagnosis d = diagnosePort(name);
        // d.device is what devicePath() gave for this name, so it compares directly with the set
        // built above.
        if (d.verdict == PortVerdict::Absent && !namedDevices.contains(d.device))
            continue;
        list << d;
    }
    return list;
}

QString diagnosisLine(const PortDiagnosis& d)
{
    // Every verdict but Failed returns from its case; Failed leaves the switch for the general
    // line at the end, which quotes the system's own text.
    switch (d.verdict) {
        case PortVerdict::Opens:
            return QStringLiteral("%1: opens").arg(d.name);
        case PortVerdict::PermissionDenied:
            return QStringLiteral("%1: permission denied: %2").arg(d.name, permissionAdvice(d));
        case PortVerdict::Busy:
            // The holder is empty when portHolder() could name nobody, and the wording below does
            // without it.
            if (!d.holder.isEmpty())
                return QStringLiteral(
                           "%1: busy: %2 holds it open. Close that program (another Torvidane, "
                           "a serial terminal, a modem manager) and try again.")
                    .arg(d.name, d.holder);
            return QStringLiteral(
                       "%1: busy: another program holds it open. Close that program (another "
                       "Torvidane, a serial terminal, a modem manager) and try again.")
                .arg(d.name);
        case PortVerdict::NotSerial:
            return QStringLiteral(
                       "%1: not a serial device: %2 is %3. Choose the adapter's port (such as "
                       "ttyUSB0 or ttyACM0).")
                .arg(d.name, d.device, d.kind);
        case PortVerdict::Absent:
            return QStringLiteral(
                       "%1: absent: there is no device %2. Check that the adapter is plugged in "
                       "and the name is right.")
                .arg(d.name, d.device);
        case PortVerdict::Failed:
            break;
    }
    return QStringLiteral("%1: cannot be opened: %2. Check the device and its driver.")
        .arg(d.name, d.systemText);
}

QString noPortsText()
{
#ifdef Q_OS_WIN
    // The range named here matches the loop in systemPortCandidates(); change the two together.
    return QStringLiteral(
        "No serial port found among COM1 to COM255. Plug in the sensor box's adapter (Device "
        "Manager lists it under Ports (COM & LPT)), or name the port with --port.");
#else
    return QStringLiteral(
        "No serial port found. Plug in the sensor box's adapter (USB adapters show up as "
        "ttyUSB0 or ttyACM0 on Linux), or name the device with --port.");
#endif
}
