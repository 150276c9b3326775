// Builds the bytes of sensor frames for tests.
#pragma once

#include "core/SensorFrame.h"

#include <array>
#include <cstdint>
#include <vector>

// Encodes four counts and two voltages into one frame with encodeFrame, and chains such frames
// into a byte stream.
inline std::array<std::uint8_t, FrameSize> frameBytes(std::uint16_t left, std::uint16_t right,
                                                      std::uint16_t delay, std::uint16_t period,
                                                      std::uint8_t voltLow = 125,
                                                      std::uint8_t voltHigh = 14)
{
    std::array<std::uint8_t, FrameSize> bytes{};
    // Values go to SensorFrame's members by position, so the argument order must follow its
    // declaration.
    encodeFrame(SensorFrame{left, right, delay, period, voltLow, voltHigh}, bytes);
    return bytes;
}

// Bytes already in the stream stay; repeated calls lay frames back to back in call order.
inline void appendFrame(std::vector<std::uint8_t>& stream,
                        const std::array<std::uint8_t, FrameSize>& frame)
{
    stream.insert(stream.end(), frame.begin(), frame.end());
}
