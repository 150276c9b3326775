#include "ui/commands/Connection.h"

#include "core/ProcessState.h"
#include "serial/DevicePath.h"
#include "serial/PortDiscovery.h"
#include "serial/PortUnit.h"
#include "storage/PortChoice.h"
#include "storage/SettingsStore.h"
#include "ui/commands/CaptureView.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int ReconnectPauseMs = 500;

}  // namespace

Connection::Connection(PortUnit& port, CaptureView& capture, QAction* config, Window window)
    : m_port(port), m_capture(capture), m_config(config), m_window(std::move(window))
{
}

void Connection::listPorts(PortChoice& ports)
{
    const QString chosen =
        ports.selectedPort() >= 0 ? ports.portAt(ports.selectedPort()) : QString();
    // Ports listed without probing: the one named on the command line (if it cannot be opened,
    // the port error says so) and the one open now, which this program holds itself.
    const QString open = m_port.Connected() ? m_port.portName() : QString();
    const bool keepOpen =
        !open.isEmpty() && (m_startPort.isEmpty() || devicePath(open) != devicePath(m_startPort));
    QStringList kept;
    if (!m_startPort.isEmpty())
        kept << m_startPort;
    if (keepOpen)
        kept << open;
    QStringList candidates = m_portCandidates ? m_portCandidates() : QStringList();
    candidates.removeIf([&](const QString& name) {
        for (const QString& keep : kept) {
            if (devicePath(name) == devicePath(keep))
                return true;
        }
        return false;
    });
    QStringList found = probePorts(candidates);
    if (keepOpen) {
        found << open;
        std::sort(found.begin(), found.end(), naturalLess);
    }
    if (!m_startPort.isEmpty())
        found.prepend(m_startPort);
    ports.clearPorts();
    for (const QString& name : found)
        ports.addPort(name);
    const int index = chosen.isEmpty() ? -1 : ports.findPort(chosen);
    if (index >= 0)
        ports.selectPort(index);
}

void Connection::connectAtStart(PortChoice& ports, const SettingsStore& settings)
{
    if (m_port.Connected())
        return;
    ports.clearPorts();
    listPorts(ports);
    if (!m_startCapture.isEmpty()) {
        // The list and the saved position as usual, so that Config can connect later; the
        // capture is decoded at the saved position.
        if (!LoadSettings(settings, ports) && ports.portCount() > 0)
            ports.selectPort(0);
        ports.setPosition(SensorPos.load());
        m_window.openCapture(m_startCapture);
        return;
    }
    if (ports.portCount() == 0) {
        m_window.noPort();
        return;
    }
    const bool loaded = LoadSettings(settings, ports);
    if (!m_startPort.isEmpty()) {
        ports.selectPort(0);
        ports.setPosition(SensorPos.load());
    } else if (!loaded) {
        ports.selectPort(0);
    }
    if (m_port.OpenPort(ports.portAt(ports.selectedPort())))
        m_window.portOpened();
    else
        m_window.portError();
}

void Connection::beforeConfig(PortChoice& ports)
{
    listPorts(ports);
    if (ports.selectedPort() < 0 && ports.portCount() > 0)
        ports.selectPort(0);
}

void Connection::afterConfig(PortChoice& ports)
{
    SensorPos.store(static_cast<std::uint8_t>(ports.position()));
    if (m_capture.shown()) {
        // A new position reads the capture again at it; otherwise Config goes back to the port,
        // into a fresh table, so that live frames never mix with the capture's.
        if (SensorPos.load() != m_capture.sensorPos()) {
            m_window.openCapture(m_capture.path());
            return;
        }
        m_capture.leave();
        m_window.newMeasurement();
    }
    m_window.closePort();
    // The device gets half a second to settle before it is opened again. Config stays
    // disabled meanwhile, so a second reconnection cannot start inside this one.
    m_config->setEnabled(false);
    pauseResponsively(ReconnectPauseMs);
    m_config->setEnabled(true);
    if (m_closing || ports.portCount() == 0)
        return;
    if (m_port.OpenPort(ports.portAt(ports.selectedPort()))) {
        m_window.portOpened();
        m_window.saveSettings();
    } else
        m_window.portError();
}

void Connection::pauseResponsively(int ms)
{
    // The Config command returns once the port is open again, so the pause runs the window's
    // events in place rather than ending in a later continuation.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
