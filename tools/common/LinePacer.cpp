// The line-rate schedule shared by the simulator and the port tests.
#include "tools/common/LinePacer.h"

#include <time.h>

#include <cerrno>

LinePacer::LinePacer(double bytesPerSecond) : m_secondsPerByte(1.0 / bytesPerSecond) {}

std::chrono::steady_clock::time_point LinePacer::dueTime(std::size_t index) const
{
    const auto offset = std::chrono::duration<double>(m_secondsPerByte * double(index));
    return m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(offset);
}

bool LinePacer::waitForByte(std::size_t index) const
{
    // steady_clock is CLOCK_MONOTONIC on Linux, so its epoch serves clock_nanosleep directly.
    const auto due = dueTime(index).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(due);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(std::chrono::nanoseconds(due - seconds).count());
    const int rc = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    return rc == 0;
}
