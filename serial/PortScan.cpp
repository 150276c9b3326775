#include "serial/PortScan.h"

#include "serial/PortDiscovery.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

PortScan::PortScan() = default;

PortScan::~PortScan()
{
    if (m_thread)
        m_thread->wait();
}

void PortScan::start(Candidates candidates, Found found)
{
    if (m_thread)
        return;
    // Written by the probing thread before it finishes, read here after it has.
    auto result = std::make_shared<QStringList>();
    m_thread.reset(QThread::create([candidates = std::move(candidates), result] {
        *result = probePorts(candidates ? candidates() : QStringList());
    }));
    QObject::connect(m_thread.get(), &QThread::finished, &m_context,
                     [this, result, found = std::move(found)] {
                         // The thread has all but ended; it is gone before the result is used,
                         // so that found may start the next probe.
                         m_thread->wait();
                         m_thread.reset();
                         found(*result);
                     });
    m_thread->start();
}

QStringList PortScan::probeResponsively(Candidates candidates)
{
    // One already running (a look for a port plugged in) ends first; then this one runs. Each
    // wait handles the window's events until the probe's result has been delivered.
    const auto waitForProbe = [this] {
        while (m_thread)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    waitForProbe();
    QStringList ports;
    start(std::move(candidates), [&ports](const QStringList& found) { ports = found; });
    waitForProbe();
    return ports;
}
