// Turns one 11-byte chunk into RPM, spark delay and advance, files it into the table, restarts
// the watchdog and hands the status text to whoever shows it.
#pragma once

#include "core/AdvanceTable.h"
#include "core/SensorFrame.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

constexpr std::uint16_t CountLimit = 60000;  // a count above this zeroes all four counts
constexpr std::int32_t SpeedConstant = 43;
constexpr std::int32_t DelayNumerator = 351;  // one timer count is 351/250 = 1.404 us
constexpr std::int32_t DelayDenominator = 250;

enum class Polarity { None, Positive, Negative };

// What an accepted frame means.
struct Measurement {
    std::int32_t rpm = 0;
    std::int32_t rpmBin = 0;  // rpm div 100
    std::int32_t delayUs = 0;
    std::int32_t advance = 0;
    std::uint8_t voltLow = 0;
    std::uint8_t voltHigh = 0;
    Polarity polarity = Polarity::None;
};

// Rounds to the nearest whole number, an exact half to the even neighbour: the default
// rounding mode's rule, which nothing in the program changes. One instruction where the
// processor has it, and no branch (which way a value rounds follows no pattern from frame to
// frame, so a branch would be mispredicted about every other frame).
inline std::int32_t roundHalfEven(double value)
{
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// DelayCount x 1.404, exactly, an exact half to the even neighbour.
inline std::int32_t delayMicroseconds(std::uint16_t delayCount)
{
    const std::int32_t scaled = std::int32_t{delayCount} * DelayNumerator;
    std::int32_t quotient = scaled / DelayDenominator;
    const std::int32_t twiceRemainder = 2 * (scaled % DelayDenominator);
    const bool up = (twiceRemainder > DelayDenominator) |
                    ((twiceRemainder == DelayDenominator) & (quotient % 2 != 0));
    return quotient + (up ? 1 : 0);
}

// Applies the range rule and the derivations; empty when the frame is not accepted.
// Inline: the offline decoder measures millions of frames in a row.
inline std::optional<Measurement> measure(const SensorFrame& frame, std::uint8_t sensorPos)
{
    std::uint16_t left = frame.LeftCount;
    std::uint16_t right = frame.RightCount;
    std::uint16_t delay = frame.DelayCount;
    std::uint16_t period = frame.PeriodCount;
    if (left > CountLimit || right > CountLimit || delay > CountLimit || period > CountLimit)
        left = right = delay = period = 0;
    if (period == 0)
        return std::nullopt;

    Measurement m;
    m.rpm = ((1000000 / std::int32_t{period}) * SpeedConstant / 100) * 100;
    m.rpmBin = m.rpm / 100;
    m.delayUs = delayMicroseconds(delay);

    // Three steps, each held as a double: the order decides results that lie at a half.
    const double countsPerDegree = period / 360.0;
    const double delayDegrees = delay / countsPerDegree;
    const double advance = sensorPos - delayDegrees;
    m.advance = roundHalfEven(advance);

    m.voltLow = frame.VoltLow;
    m.voltHigh = frame.VoltHigh;
    // Worked out without a branch: the polarity changes from frame to frame on some lines.
    static_assert(int(Polarity::Positive) == 1 && int(Polarity::Negative) == 2);
    m.polarity = static_cast<Polarity>(int{left < right} + 2 * int{left > right});
    return m;
}

// A status line held in place, built without touching the heap (the decoder builds up to 87
// a second live and millions offline). The longest possible line has 62 characters.
class StatusText {
public:
    static constexpr std::size_t Capacity = 80;
    std::string_view view() const { return {m_chars.data(), m_size}; }

private:
    friend StatusText formatStatusLine(const Measurement& m);
    std::array<char, Capacity> m_chars;
    std::size_t m_size = 0;
};

// "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v".
StatusText formatStatusLine(const Measurement& m);
// The same line written at `at`, where StatusText::Capacity characters fit; returns its end.
// For text that goes into a larger buffer, as the offline decoder's output does.
char* writeStatusLine(const Measurement& m, char* at);
std::string StatusLine(const Measurement& m);

// Called on the reader thread for every accepted frame; it must return at once. The text is
// valid during the call only: a sink that keeps it copies it (into a buffer it reuses, so
// that no frame costs an allocation).
using StatusSink = std::function<void(std::string_view)>;

// What DecodeFrame reads and writes besides the frame itself.
struct DecodeTarget {
    AdvanceTable& table;
    const std::atomic<std::uint8_t>& sensorPos;
    std::atomic<std::int32_t>& missedTicks;
    StatusSink statusSink;
};

// The decoder proper: runs on the reader thread for every chunk of exactly 11 bytes.
void DecodeFrame(const DecodeTarget& target, std::span<const std::uint8_t, FrameSize> chunk);

// A recording decoded at once, into a table that nothing else files into or clears meanwhile:
// each frame measured as DecodeFrame measures it, and the accepted ones filed in order into a
// copy of the table's content, without the lock; flush() makes that copy the table's content
// in one step. Filed right away, a frame's statistics are worked out while the next frames are
// found and measured; filed a batch at a time, each bin's running mean is a chain of divisions
// with nothing beside it. No watchdog is restarted: no tick waits on a file.
class RecordingDecoder {
public:
    RecordingDecoder(AdvanceTable& table, std::uint8_t sensorPos)
        : m_table(table), m_sensorPos(sensorPos), m_content(table.readAll())
    {
    }
    RecordingDecoder(const RecordingDecoder&) = delete;
    RecordingDecoder& operator=(const RecordingDecoder&) = delete;
    ~RecordingDecoder() { flush(); }

    // The frame's measurement when it is accepted (what its status line is made from). Its
    // filing reaches the table by the next flush() at the latest.
    std::optional<Measurement> add(std::span<const std::uint8_t, FrameSize> frame)
    {
        const auto m = measure(parseFrame(frame), m_sensorPos);
        if (m && m->rpmBin >= FirstFiledBin && m->rpmBin <= LastFiledBin)
            fileInto(m_content, {m->rpmBin, m->delayUs, m->advance, m->voltLow, m->voltHigh});
        return m;
    }
    // The table's content becomes what has been filed so far.
    void flush() { m_table.assign(m_content); }

private:
    AdvanceTable& m_table;
    const std::uint8_t m_sensorPos;
    TableReading m_content;
};
