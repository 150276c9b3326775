// Which source the window shows and through which port: the port list Config offers, the
// first connection at show, a port that comes later (awaited, or the first one plugged in when
// none was there), Config's close, pause and reopen, and the switch between the live port and
// a capture shown.
#pragma once

#include "serial/PortScan.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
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
        std::function<void()> noPort;  // the no-port message
        // The port-error message, with why the port did not open and what to do.
        std::function<void(const QString& reason)> portError;
        std::function<void()> portOpened;  // the chosen port has just been opened
        // Stored settings that could not be used, one line each.
        std::function<void(const QString& problems)> settingsProblems;
        // A port came after all: the no-port and port-error messages still up are closed.
        std::function<void()> dismissPortMessages;
        // Several ports came where there was none: the configuration dialog offers them.
        std::function<void()> offerPorts;
    };

    // config is the menu item, disabled while a reconnection pauses; sensorPos is the sensor
    // position the reader files frames with, which the configuration dialog sets.
    Connection(PortUnit& port, CaptureView& capture, std::atomic<std::uint8_t>& sensorPos,
               QAction* config, Window window);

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

    // Before the configuration dialog shows: the ports listed again, one selected if any. The
    // ports are tried off the UI thread while the window goes on; false when the window began
    // to close meanwhile, and the dialog is not to be shown.
    bool beforeConfig(PortChoice& ports);
    // After it: a capture shown is decoded again at a new position; with nothing changed the
    // port (open, lost or awaited) and its run stay as they are; otherwise the port is closed,
    // the device given half a second to settle and the chosen port opened again, into a fresh
    // table when a capture was shown.
    void afterConfig(PortChoice& ports);

    // The window is closing: a reconnection still pausing does not reopen, a capture still
    // decoding is not shown.
    void close() { m_closing = true; }
    bool closing() const { return m_closing; }

    static constexpr int NewPortLookMs = 1000;

private:
    // Why the named port did not open, in --list-ports' words; it is awaited from now on
    // unless it is no serial device at all.
    QString failedToOpen(const QString& name);
    // The ports listed without probing: the one named on the command line (if it cannot be
    // opened, the port error says so) and the one open or awaited now, which this program
    // holds itself or waits for.
    QStringList keptPorts() const;
    // The system's candidates less the kept ports, to be asked on the probing thread.
    PortScan::Candidates candidatesLessKept() const;
    // The list made of the kept ports and those found; the chosen one stays selected.
    void fillList(PortChoice& ports, const QStringList& found);
    // Half a second in which the window keeps handling its events.
    void pauseResponsively(int ms);
    // Opens the selected port; the port error and the wait for it when it does not open.
    void openSelected(PortChoice& ports);
    // With no port at all: the system's ports tried again once a second, off the UI thread.
    void lookForNewPorts();
    void newPortsFound(const QStringList& found);

    PortUnit& m_port;
    CaptureView& m_capture;
    std::atomic<std::uint8_t>& m_sensorPos;  // written here on the UI thread, read by the reader
    QAction* m_config;
    Window m_window;
    QString m_startPort;
    QString m_startCapture;
    std::function<QStringList()> m_portCandidates;
    PortChoice* m_ports = nullptr;  // the configuration dialog's list, from the first show on
    PortScan m_scan;
    QTimer m_newPorts;
    bool m_configuring = false;
    bool m_closing = false;
};
