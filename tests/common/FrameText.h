// Frames at the tests' usual operating point, and the status line a frame gives.
#pragma once

#include "core/Measurement.h"
#include "core/ProcessState.h"
#include "core/SensorFrame.h"
#include "core/StatusText.h"
#include "tests/common/FrameBytes.h"

#include <QString>

#include <array>
#include <cstdint>

// Period 10000 (4300 rpm, bin 43) with the given delay count and equal left and right counts.
inline std::array<std::uint8_t, FrameSize> frameWithDelay(int delay)
{
    return frameBytes(500, 500, static_cast<std::uint16_t>(delay), 10000);
}

// The status line the decoder gives for frame at sensorPos.
inline QString statusOf(const std::array<std::uint8_t, FrameSize>& frame,
                        std::uint8_t sensorPos = DefaultSensorPos)
{
    return QString::fromStdString(StatusLine(*measure(parseFrame(frame), sensorPos)));
}
