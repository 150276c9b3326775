// An hour's capture (320 000 frames) for the benchmarks that open or replay one: a run through
// the rev range, 13s in the data where the values give them.
#pragma once

#include "core/SensorFrame.h"

#include <QByteArray>

#include <array>
#include <cstdint>

constexpr int HourOfFrames = 320000;

inline QByteArray hourOfFrames()
{
    QByteArray bytes;
    bytes.reserve(qsizetype(HourOfFrames) * qsizetype(FrameSize));
    std::array<std::uint8_t, FrameSize> frame{};
    for (int i = 0; i < HourOfFrames; ++i) {
        const auto period = static_cast<std::uint16_t>(2200 + (i * 37) % 36000);
        encodeFrame(SensorFrame{500, 500, static_cast<std::uint16_t>(period / 40 + i % 90), period,
                                static_cast<std::uint8_t>(110 + i % 40), 14},
                    frame);
        bytes.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }
    return bytes;
}
