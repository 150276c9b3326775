// Which source the window shows and through which port: the port list Config offers, the
// first connection at show, Config's close, pause and reopen, and the switch between the live
// port and a capture shown.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CaptureView;
class PortChoice;
class PortUnit;
class QAction;
class SettingsStore;

class Connection {
public:
    // What the connection has the window do.
    struct Window {
        std::function<void()> closePort;  // ends a recording, then closes the port
        std::function<void()> newMeasurement;
        std::function<void(const QString&)> openCapture;
        std::function<void()> saveSettings;
        std::function<void()> noPort;      // the no-port message
        std::function<void()> portError;   // the port-error message
        std::function<void()> portOpened;  // the chosen port has just been opened
    };

    // config is the menu item, disabled while a reconnection pauses.
    Connection(PortUnit& port, CaptureView& capture, QAction* config, Window window);

    // A device named on the command line: listed first and opened, whatever port was saved.
    void setStartPort(const QString& device) { m_startPort = device; }
    // A capture named on the command line: opened at first show instead of a port.
    void setStartCapture(const QString& path) { m_startCapture = path; }
    // Where the ports to probe come from; none until set.
    void setPortCandidates(std::function<QStringList()> candidates)
    {
        m_portCandidates = std::move(candidates);
    }

    // The port list as Config offers it: the ports that open now, the start port first, and
    // the port in use kept; the chosen one stays selected while it is listed.
    void listPorts(PortChoice& ports);

    // At first show: the ports listed, the saved choice loaded, and the chosen port opened
    // (or the start capture shown); the messages when there is no port or it does not open.
    void connectAtStart(PortChoice& ports, const SettingsStore& settings);

    // Before the configuration dialog shows: the ports listed again, one selected if any.
    void beforeConfig(PortChoice& ports);
    // After it: a capture shown is decoded again at a new position; otherwise the port is
    // closed, the device given half a second to settle and the chosen port opened again,
    // into a fresh table when a capture was shown.
    void afterConfig(PortChoice& ports);

    // The window is closing: a reconnection still pausing does not reopen, a capture still
    // decoding is not shown.
    void close() { m_closing = true; }
    bool closing() const { return m_closing; }

private:
    // Half a second in which the window keeps handling its events.
    void pauseResponsively(int ms);

    PortUnit& m_port;
    CaptureView& m_capture;
    QAction* m_config;
    Window m_window;
    QString m_startPort;
    QString m_startCapture;
    std::function<QStringList()> m_portCandidates;
    bool m_closing = false;
};
