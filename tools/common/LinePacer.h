// Paces bytes as a serial line would carry them, on an absolute schedule so that the time
// spent writing never adds up to drift.
#pragma once

#include <chrono>
#include <cstddef>

// 8N1: a start bit, eight data bits and a stop bit per byte.
constexpr int BitsPerByte = 10;
constexpr int SensorBaud = 9600;

class LinePacer {
public:
    // bytesPerSecond defaults to a 9600-baud 8N1 line: 960 bytes a second.
    explicit LinePacer(double bytesPerSecond = double(SensorBaud) / BitsPerByte);

    // Sleeps until byte number `index` (counted from construction or restart()) is due on the
    // line. Returns false when a signal cut the sleep short (the caller checks why).
    bool waitForByte(std::size_t index) const;

    // The moment byte number `index` is due.
    std::chrono::steady_clock::time_point dueTime(std::size_t index) const;

    void restart() { m_start = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    double m_secondsPerByte = 0;
};
