// The 11-byte record the sensor box sends once per revolution, and its byte layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t FrameSize = 11;
constexpr std::uint8_t FrameTerminator = 13;  // CR, the event character that ends a frame

constexpr std::uint16_t CountLimit = 60000;  // a count above this zeroes all four counts
// The shortest period a frame the box sends can have: the decoder's highest bin, 25000 rpm.
constexpr std::uint16_t LowestPeriod = 1713;

struct SensorFrame {
    std::uint16_t LeftCount = 0;
    std::uint16_t RightCount = 0;
    std::uint16_t DelayCount = 0;
    std::uint16_t PeriodCount = 0;
    std::uint8_t VoltLow = 0;   // tenths of a volt
    std::uint8_t VoltHigh = 0;  // whole volts
};

// The 16-bit field at offset of a frame's bytes: little-endian.
inline std::uint16_t frameWord(const std::uint8_t* bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The hard limits of a frame the box can send: counts within the range rule, a period the
// engine can have, and the spark before the next revolution's sensor pulse. A frame outside
// them is refused by the framer, whatever its bytes.
inline bool withinHardLimits(const std::uint8_t* bytes)
{
    const std::uint16_t period = frameWord(bytes, 6);
    return frameWord(bytes, 0) <= CountLimit && frameWord(bytes, 2) <= CountLimit &&
           period <= CountLimit && period >= LowestPeriod && frameWord(bytes, 4) < period;
}

// Reads the fields at their offsets. The terminator is not examined.
inline SensorFrame parseFrame(std::span<const std::uint8_t, FrameSize> bytes)
{
    const std::uint8_t* at = bytes.data();
    return {frameWord(at, 0), frameWord(at, 2), frameWord(at, 4),
            frameWord(at, 6), bytes[8],         bytes[9]};
}

// The inverse, for the simulator and the tests: the ten data bytes and a CR.
void encodeFrame(const SensorFrame& frame, std::span<std::uint8_t, FrameSize> bytes);
