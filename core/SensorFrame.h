// The 11-byte record the sensor box sends once per revolution, and its byte layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t FrameSize = 11;
constexpr std::uint8_t FrameTerminator = 13;  // CR, the event character that ends a frame

struct SensorFrame {
    std::uint16_t LeftCount = 0;
    std::uint16_t RightCount = 0;
    std::uint16_t DelayCount = 0;
    std::uint16_t PeriodCount = 0;
    std::uint8_t VoltLow = 0;   // tenths of a volt
    std::uint8_t VoltHigh = 0;  // whole volts
};

// Reads the fields at their offsets; 16-bit fields are little-endian. The terminator is not
// examined.
inline SensorFrame parseFrame(std::span<const std::uint8_t, FrameSize> bytes)
{
    const auto word = [&bytes](std::size_t offset) {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    };
    return {word(0), word(2), word(4), word(6), bytes[8], bytes[9]};
}

// The inverse, for the simulator and the tests: the ten data bytes and a CR.
void encodeFrame(const SensorFrame& frame, std::span<std::uint8_t, FrameSize> bytes);
