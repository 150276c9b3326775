// Probing the serial ports off the UI thread: asking the system for its ports (the device
// library loads on the first ask) and trying each one (an adapter answers its open over USB)
// take their time, and the window goes on meanwhile.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

class PortScan {
public:
    using Candidates = std::function<QStringList()>;
    using Found = std::function<void(const QStringList&)>;

    PortScan();
    // Waits for a probe still running; its result is not delivered.
    ~PortScan();
    PortScan(const PortScan&) = delete;
    PortScan& operator=(const PortScan&) = delete;

    // Asks for the candidates and tries each on a thread of its own, then calls found on the
    // thread that made this scan with those that open, in the port list's order. Nothing when
    // a probe is running already.
    void start(Candidates candidates, Found found);
    bool running() const { return m_thread != nullptr; }

    // The same, waited for in an event loop of its own: the window keeps handling its events
    // (ticks, the reader's hand-overs, a close) while the ports are tried.
    QStringList probeResponsively(Candidates candidates);

private:
    QObject m_context;  // delivers the result on the thread that made the scan
    std::unique_ptr<QThread> m_thread;
};
