// The serial port's public face: open and close, the same on every system; the reader behind
// it is the system's own.
#include "serial/PortUnit.h"

#include "serial/DevicePath.h"
#include "serial/PortReader.h"
#include "serial/PortWatcher.h"

PortUnit::PortUnit(DecodeTarget target) : m_target(std::move(target)) {}

PortUnit::~PortUnit()
{
    ClosePort();
}

void PortUnit::setReconnecting(bool on)
{
    if (!on) {
        m_watcher.reset();
        return;
    }
    if (m_watcher)
        return;
    m_watcher = std::make_unique<PortWatcher>([this] { return deviceLost(); },
                                              [this](const QString& name) { return reopen(name); });
}

bool PortUnit::searching() const
{
    return m_watcher && m_watcher->searching();
}

bool PortUnit::deviceLost() const
{
    return m_connected && m_reader && m_reader->lost();
}

void PortUnit::awaitPort(const QString& name)
{
    ClosePort();
    if (m_watcher)
        m_watcher->await(name);
}

bool PortUnit::awaiting() const
{
    return m_watcher && m_watcher->awaiting();
}

QString PortUnit::wantedName() const
{
    return awaiting() ? m_watcher->name() : m_name;
}

bool PortUnit::reopen(const QString& name)
{
    if (!m_connected) {
        if (!awaiting())
            return false;
        if (!OpenPort(name)) {
            // Held or refused still: the wait goes on.
            m_watcher->await(name);
            return false;
        }
        if (m_openedLater)
            m_openedLater();
        return true;
    }
    auto reader = std::make_unique<PortReader>(devicePath(name), m_target, m_counters, m_rawSink);
    if (!reader->startAndOpen())
        return false;
    // The old reader closed its dead device and only idles, publishing nothing more; it ends now.
    m_reader->stop();
    m_reader = std::move(reader);
    // The same adapter may be back under another name.
    m_name = name;
    return true;
}

bool PortUnit::OpenPort(const QString& name)
{
    // Callers close first; should one not, the running reader is stopped rather than leaked.
    ClosePort();
    m_connected = false;
    m_counters.publish(LinkCounters{});
    auto reader = std::make_unique<PortReader>(devicePath(name), m_target, m_counters, m_rawSink);
    if (!reader->startAndOpen())
        return false;
    m_reader = std::move(reader);
    m_connected = true;
    m_name = name;
    if (m_watcher)
        m_watcher->watch(name);
    return true;
}

void PortUnit::ClosePort()
{
    if (m_watcher)
        m_watcher->forget();
    if (!m_connected)
        return;
    m_connected = false;
    m_name.clear();
    m_reader->stop();
    m_reader.reset();
}

LineSettings PortUnit::appliedSettings() const
{
    return m_reader ? m_reader->appliedSettings() : LineSettings{};
}
