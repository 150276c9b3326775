// What the reader does the same on every system: it is made with what it decodes into, and its
// start waits for the open's answer.
#include "serial/PortReader.h"

#include <utility>

PortReader::PortReader(QString devicePath, const DecodeTarget& target, PublishedCounters& counters,
                       const RawSink& rawSink)
    : m_devicePath(std::move(devicePath)),
      m_target(target),
      m_counters(counters),
      m_rawSink(rawSink)
{
}

PortReader::~PortReader()
{
    stop();
}

bool PortReader::startAndOpen()
{
    std::future<bool> opened = m_opened.get_future();
    start();
    const bool ok = opened.get();
    if (!ok)
        waitForEnd();
    return ok;
}

void PortReader::run()
{
    readPort();
    m_ended.store(true, std::memory_order_release);
}

void PortReader::waitForEnd()
{
    wait();
    static_cast<void>(m_ended.load(std::memory_order_acquire));
}
