#include "serial/PortWatcher.h"

#include "serial/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

PortWatcher::PortWatcher(Lost lost, Reopen reopen)
    : m_lost(std::move(lost)),
      m_reopen(std::move(reopen)),
      m_adapterSerial(systemAdapterSerial),
      m_portList(systemPortList)
{
    m_timer.setInterval(LookIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &PortWatcher::look);
}

void PortWatcher::watch(const QString& name)
{
    m_name = name;
    m_serial.clear();
    m_byIdLink.clear();
    m_adapterKnown = false;
    m_searching = false;
    m_awaiting = false;
    m_pseudoTerminalPath = isPseudoTerminalPath(devicePath(name));
    m_timer.start(LookIntervalMs);
    QTimer::singleShot(AdapterDelayMs, this, &PortWatcher::learnAdapter);
}

void PortWatcher::await(const QString& name)
{
    m_name = name;
    m_serial.clear();
    m_byIdLink.clear();
    // Nothing is known of an adapter that was never open: whatever comes by the name is taken.
    m_adapterKnown = true;
    m_searching = false;
    m_awaiting = true;
    m_pseudoTerminalPath = isPseudoTerminalPath(devicePath(name));
    m_timer.start(AwaitIntervalMs);
}

void PortWatcher::learnAdapter()
{
    if (m_adapterKnown)
        return;
    m_adapterKnown = true;
    m_serial = m_adapterSerial(m_name);
#ifndef Q_OS_WIN
    // A name that is a by-id link already follows the adapter by itself.
    const QString device = QFileInfo(devicePath(m_name)).canonicalFilePath();
    if (device.isEmpty() || QFileInfo(devicePath(m_name)).absolutePath() == m_byIdFolder)
        return;
    const QDir byId(m_byIdFolder);
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files)) {
        if (link.isSymLink() && link.canonicalFilePath() == device) {
            m_byIdLink = link.absoluteFilePath();
            return;
        }
    }
#endif
}

const QString& PortWatcher::adapterSerial()
{
    learnAdapter();
    return m_serial;
}

void PortWatcher::forget()
{
    m_timer.stop();
    m_searching = false;
    m_awaiting = false;
    m_adapterKnown = true;
    m_name.clear();
    m_serial.clear();
    m_byIdLink.clear();
}

void PortWatcher::look()
{
    if (m_name.isEmpty())
        return;
    // A copy: opening the port may end this watch (and clear the name) on its way.
    const QString wanted = m_name;
    if (m_awaiting) {
        if (deviceIsThere(wanted))
            m_reopen(wanted);
        return;
    }
    // Normally learnt long before; a look that comes first learns it while the device is there.
    learnAdapter();
    if (!m_searching) {
        if (!m_lost())
            return;
        m_searching = true;
    }
    const QString found = findAdapter();
    if (found.isEmpty())
        return;
    if (m_reopen(found)) {
        m_searching = false;
        m_name = found;
    }
}

QString PortWatcher::findAdapter() const
{
    // An adapter that told its serial number at the first open must tell the same one now; a
    // device that tells none cannot be told apart and is taken by its name.
    const auto same = [this](const QString& name) {
        return m_serial.isEmpty() || m_adapterSerial(name) == m_serial;
    };
    if (deviceIsThere(m_name) && same(m_name))
        return m_name;
#ifndef Q_OS_WIN
    if (m_pseudoTerminalPath)
        return {};
    // The system points the adapter's by-id link at whatever name it got this time.
    if (!m_byIdLink.isEmpty()) {
        QString target = QFileInfo(m_byIdLink).canonicalFilePath();
        if (!target.isEmpty() && same(target))
            return target;
    }
    // Without a link, only its serial number can tell the adapter under another name.
    if (m_serial.isEmpty())
        return {};
    for (const QString& name : m_portList()) {
        if (devicePath(name) != devicePath(m_name) && deviceIsThere(name) &&
            m_adapterSerial(name) == m_serial)
            return name;
    }
#endif
    return {};
}

bool PortWatcher::deviceIsThere(const QString& name) const
{
#ifdef Q_OS_WIN
    // "\\.\COM3" has no file to look at; trying to open it is the look.
    Q_UNUSED(name);
    return true;
#else
    // Whatever has that path now is some other program's terminal (a shell, a test, another
    // simulator): reading it files that program's bytes as frames. A link to a pseudo-terminal
    // is followed, since whoever made it points it at the device again.
    if (m_pseudoTerminalPath && name == m_name)
        return false;
    // Through a symbolic link to its target: a link left pointing at nothing is no device.
    return QFileInfo::exists(devicePath(name));
#endif
}

bool PortWatcher::isPseudoTerminalPath(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    return path.startsWith(QStringLiteral("/dev/pts/")) && !QFileInfo(path).isSymLink();
#endif
}

QString PortWatcher::systemAdapterSerial(const QString& name)
{
#ifdef Q_OS_WIN
    // The Win32 serial API tells no adapter's serial number: a port that comes back is taken
    // by its name.
    Q_UNUSED(name);
    return {};
#else
    const QString device = devicePath(name);
    const QString target = QFileInfo(device).canonicalFilePath();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (port.portName() == name || port.systemLocation() == device ||
            (!target.isEmpty() && port.systemLocation() == target)) {
            if (!port.serialNumber().isEmpty())
                return port.serialNumber();
            break;
        }
    }
    // Without udev Qt tells no serial number, but the kernel's device tree has it.
    return sysfsAdapterSerial(target.isEmpty() ? device : target);
#endif
}

QString PortWatcher::sysfsAdapterSerial(const QString& name, const QString& sysRoot)
{
    // /sys/class/tty/ttyUSB0/device is the USB interface's port (usb-serial) or the interface
    // itself (cdc-acm); the USB device above it, the one with a vendor id, holds the serial.
    const QString base = QFileInfo(name).fileName();
    QString at =
        QFileInfo(sysRoot + QStringLiteral("/class/tty/") + base + QStringLiteral("/device"))
            .canonicalFilePath();
    for (int up = 0; up < 4 && !at.isEmpty(); ++up) {
        const QDir dir(at);
        if (dir.exists(QStringLiteral("idVendor"))) {
            QFile serial(dir.filePath(QStringLiteral("serial")));
            if (!serial.open(QIODevice::ReadOnly))
                return {};
            return QString::fromLatin1(serial.readLine(256)).trimmed();
        }
        at = QFileInfo(at).absolutePath();
    }
    return {};
}

QStringList PortWatcher::systemPortList()
{
    QStringList names;
#ifndef Q_OS_WIN
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names << port.systemLocation();
#endif
    return names;
}
