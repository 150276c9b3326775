#include "ui/commands/Connection.h"

#include "serial/DevicePath.h"
#include "serial/PortDiagnosis.h"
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

Connection::Connection(PortUnit& port, CaptureView& capture, std::atomic<std::uint8_t>& sensorPos,
                       QAction* config, Window window)
    : m_port(port),
      m_capture(capture),
      m_sensorPos(sensorPos),
      m_config(config),
      m_window(std::move(window))
{
    m_port.setOpenedLater([this] {
        // The port awaited is the one chosen, also where the list did not hold it.
        if (m_ports) {
            if (m_ports->findPort(m_port.portName()) < 0)
                m_ports->addPort(m_port.portName());
            m_ports->selectPort(m_ports->findPort(m_port.portName()));
        }
        m_window.dismissPortMessages();
        m_window.portOpened();
    });
    m_newPorts.setInterval(NewPortLookMs);
    QObject::connect(&m_newPorts, &QTimer::timeout, [this] { lookForNewPorts(); });
}

QStringList Connection::keptPorts() const
{
    const QString open = m_port.wantedName();
    QStringList kept;
    if (!m_startPort.isEmpty())
        kept << m_startPort;
    if (!open.isEmpty() && (m_startPort.isEmpty() || !sameDevice(open, m_startPort)))
        kept << open;
    return kept;
}

PortScan::Candidates Connection::candidatesLessKept() const
{
    return [candidates = m_portCandidates, kept = keptPorts()] {
        QStringList names = candidates ? candidates() : QStringList();
        names.removeIf([&](const QString& name) {
            return std::any_of(kept.begin(), kept.end(),
                               [&](const QString& keep) { return sameDevice(name, keep); });
        });
        return names;
    };
}

void Connection::fillList(PortChoice& ports, const QStringList& probed)
{
    // The port in use is the one chosen, also when it was followed to another name.
    const QString wanted = m_port.wantedName();
    const QString chosen = !wanted.isEmpty()           ? wanted
                           : ports.selectedPort() >= 0 ? ports.portAt(ports.selectedPort())
                                                       : QString();
    QStringList found = probed;
    const QStringList kept = keptPorts();
    for (const QString& name : kept) {
        if (name != m_startPort)
            found << name;
    }
    std::sort(found.begin(), found.end(), naturalLess);
    if (!m_startPort.isEmpty())
        found.prepend(m_startPort);
    ports.clearPorts();
    for (const QString& name : found)
        ports.addPort(name);
    const int index = chosen.isEmpty() ? -1 : ports.findPort(chosen);
    if (index >= 0)
        ports.selectPort(index);
}

void Connection::listPorts(PortChoice& ports)
{
    fillList(ports, probePorts(candidatesLessKept()()));
}

QString Connection::failedToOpen(const QString& name)
{
    const PortDiagnosis diagnosis = diagnosePort(name);
    // What is no terminal never becomes one; anything else may come, or be let go, later.
    if (diagnosis.verdict != PortVerdict::NotSerial)
        m_port.awaitPort(name);
    // Opened at the second try: nothing to say but that it did not at the first.
    if (diagnosis.verdict == PortVerdict::Opens)
        return {};
    return diagnosisLine(diagnosis);
}

void Connection::openSelected(PortChoice& ports)
{
    const QString name = ports.portAt(ports.selectedPort());
    if (m_port.OpenPort(name)) {
        m_window.portOpened();
        return;
    }
    m_window.portError(failedToOpen(name));
}

void Connection::connectAtStart(PortChoice& ports, const SettingsStore& settings)
{
    if (m_port.Connected())
        return;
    m_ports = &ports;
    ports.clearPorts();
    listPorts(ports);
    QStringList problems;
    const auto sayProblems = [&] {
        if (!problems.isEmpty())
            m_window.settingsProblems(problems.join(u'\n'));
    };
    // Read whether or not a port is there, so that a bad value is said now and a saved port
    // can be waited for.
    const bool loaded = LoadSettings(settings, ports, m_sensorPos, &problems);
    if (!m_startCapture.isEmpty()) {
        // The list and the saved position as usual, so that Config can connect later; the
        // capture is decoded at the saved position.
        if (!loaded && ports.portCount() > 0)
            ports.selectPort(0);
        ports.setPosition(m_sensorPos.load());
        sayProblems();
        m_window.openCapture(m_startCapture);
        return;
    }
    if (ports.portCount() == 0) {
        // The saved port is awaited; with none saved, the first port plugged in is looked for.
        // (A port value that could not be read reads as none.)
        const QString saved = settings.read().port;
        if (!saved.isEmpty())
            m_port.awaitPort(saved);
        else
            m_newPorts.start();
        sayProblems();
        m_window.noPort();
        return;
    }
    if (!m_startPort.isEmpty()) {
        ports.selectPort(0);
        ports.setPosition(m_sensorPos.load());
    } else if (!loaded) {
        ports.selectPort(0);
    }
    openSelected(ports);
    sayProblems();
}

bool Connection::beforeConfig(PortChoice& ports)
{
    m_ports = &ports;
    // Config stays disabled while the ports are tried, so that it cannot start twice.
    m_configuring = true;
    m_config->setEnabled(false);
    const QStringList found = m_scan.probeResponsively(candidatesLessKept());
    m_config->setEnabled(true);
    if (m_closing) {
        m_configuring = false;
        return false;
    }
    fillList(ports, found);
    if (ports.selectedPort() < 0 && ports.portCount() > 0)
        ports.selectPort(0);
    return true;
}

void Connection::afterConfig(PortChoice& ports)
{
    m_configuring = false;
    const std::uint8_t before = m_sensorPos.load();
    m_sensorPos.store(static_cast<std::uint8_t>(ports.position()));
    if (m_capture.shown()) {
        // A new position reads the capture again at it; otherwise Config goes back to the port,
        // into a fresh table, so that live frames never mix with the capture's.
        if (m_sensorPos.load() != m_capture.sensorPos()) {
            m_window.openCapture(m_capture.path());
            return;
        }
        m_capture.leave();
        m_window.newMeasurement();
    } else if (ports.portCount() == 0) {
        // Nothing to choose from: only the position is taken, and a port awaited stays so.
        return;
    } else {
        // Nothing changed: the port stays as it is (open, lost and looked for, or awaited),
        // and so does its run.
        const QString chosen = ports.portAt(ports.selectedPort());
        const QString wanted = m_port.wantedName();
        if (m_sensorPos.load() == before && !wanted.isEmpty() && sameDevice(chosen, wanted)) {
            if (m_port.Connected())
                m_window.saveSettings();
            return;
        }
    }
    m_window.closePort();
    // The device gets half a second to settle before it is opened again. Config stays
    // disabled meanwhile, so a second reconnection cannot start inside this one.
    m_config->setEnabled(false);
    pauseResponsively(ReconnectPauseMs);
    m_config->setEnabled(true);
    if (m_closing || ports.portCount() == 0)
        return;
    const QString name = ports.portAt(ports.selectedPort());
    if (m_port.OpenPort(name)) {
        m_window.portOpened();
        m_window.saveSettings();
    } else
        m_window.portError(failedToOpen(name));
}

void Connection::lookForNewPorts()
{
    if (m_closing || m_port.Connected() || m_port.awaiting() || m_capture.shown() || !m_ports) {
        m_newPorts.stop();
        return;
    }
    // Config lists the ports itself meanwhile.
    if (m_configuring)
        return;
    m_scan.start(candidatesLessKept(), [this](const QStringList& found) { newPortsFound(found); });
}

void Connection::newPortsFound(const QStringList& found)
{
    if (found.isEmpty() || m_configuring || m_closing || m_port.Connected() || m_port.awaiting() ||
        m_capture.shown() || !m_ports || !m_newPorts.isActive())
        return;
    m_newPorts.stop();
    fillList(*m_ports, found);
    m_ports->selectPort(0);
    if (found.size() == 1) {
        const QString name = m_ports->portAt(0);
        if (m_port.OpenPort(name)) {
            m_window.dismissPortMessages();
            m_window.portOpened();
        } else
            m_port.awaitPort(name);
        return;
    }
    // Which of them is the sensor box's is the user's choice.
    m_window.dismissPortMessages();
    m_window.offerPorts();
}

void Connection::pauseResponsively(int ms)
{
    // The Config command returns once the port is open again, so the pause runs the window's
    // events in place rather than ending in a later continuation.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
