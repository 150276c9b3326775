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
SensorFrame parseFrame(std::span<const std::uint8_t, FrameSize> bytes);

// The inverse, for the simulator and the tests: the ten data bytes and a CR.
void encodeFrame(const SensorFrame& frame, std::span<std::uint8_t, FrameSize> bytes);
