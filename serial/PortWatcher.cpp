#include "serial/PortWatcher.h"

#include "serial/DevicePath.h"

#include <QFileInfo>
#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

PortWatcher::PortWatcher(Lost lost, Reopen reopen)
    : m_lost(std::move(lost)), m_reopen(std::move(reopen)), m_adapterSerial(systemAdapterSerial)
{
    m_timer.setInterval(LookIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &PortWatcher::look);
}

void PortWatcher::watch(const QString& name)
{
    m_name = name;
    m_serial.clear();
    m_adapterKnown = false;
    m_searching = false;
    m_pseudoTerminalPath = isPseudoTerminalPath(devicePath(name));
    m_timer.start();
    QTimer::singleShot(AdapterDelayMs, this, &PortWatcher::learnAdapter);
}

void PortWatcher::learnAdapter()
{
    if (m_adapterKnown)
        return;
    m_adapterKnown = true;
    m_serial = m_adapterSerial(m_name);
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
    m_adapterKnown = true;
    m_name.clear();
    m_serial.clear();
}

void PortWatcher::look()
{
    if (m_name.isEmpty())
        return;
    // Normally learnt long before; a look that comes first learns it while the device is there.
    learnAdapter();
    if (!m_searching) {
        if (!m_lost())
            return;
        m_searching = true;
    }
    if (!deviceIsThere())
        return;
    // An adapter that told its serial number at the first open must tell the same one now; a
    // device that tells none cannot be told apart and is taken by its name.
    if (!m_serial.isEmpty() && m_adapterSerial(m_name) != m_serial)
        return;
    if (m_reopen(m_name))
        m_searching = false;
}

bool PortWatcher::deviceIsThere() const
{
#ifdef Q_OS_WIN
    // "\\.\COM3" has no file to look at; trying to open it is the look.
    return true;
#else
    // Whatever has that path now is some other program's terminal (a shell, a test, another
    // simulator): reading it files that program's bytes as frames. A link to a pseudo-terminal
    // is followed, since whoever made it points it at the device again.
    if (m_pseudoTerminalPath)
        return false;
    // Through a symbolic link to its target: a link left pointing at nothing is no device.
    return QFileInfo::exists(devicePath(m_name));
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
            (!target.isEmpty() && port.systemLocation() == target))
            return port.serialNumber();
    }
    return {};
#endif
}
