// Turns one 11-byte chunk into RPM, spark delay and advance, files it into the table, restarts
// the watchdog and hands the status text to whoever shows it.
#pragma once

#include "AdvanceTable.h"
#include "SensorFrame.h"

#include <array>
#include <atomic>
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

// Rounds to the nearest whole number, an exact half to the even neighbour.
std::int32_t roundHalfEven(double value);

// DelayCount x 1.404, exactly, an exact half to the even neighbour.
std::int32_t delayMicroseconds(std::uint16_t delayCount);

// Applies the range rule and the derivations; empty when the frame is not accepted.
std::optional<Measurement> measure(const SensorFrame& frame, std::uint8_t sensorPos);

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

using FrameRecord = std::array<std::uint8_t, FrameSize>;
// DecodeFrame for each frame in order, the accepted ones filed under one hold of the table's
// lock and then handed over one by one: for a recording decoded at once.
void decodeFrames(const DecodeTarget& target, std::span<const FrameRecord> frames);
