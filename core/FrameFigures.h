// One accepted frame's figures as values, handed over beside its status line: the bench view
// shows these, so no view ever reads numbers back out of a text meant for people.
#pragma once

#include "core/Measurement.h"

#include <cstdint>

struct FrameFigures {
    Polarity polarity = Polarity::None;
    std::int32_t rpm = 0;
    std::int32_t delayUs = 0;
    std::int32_t advance = 0;
    std::uint8_t voltLow = 0;   // tenths of a volt, as the frame carries it
    std::uint8_t voltHigh = 0;  // whole volts

    bool operator==(const FrameFigures&) const = default;
};

constexpr FrameFigures frameFigures(const Measurement& m)
{
    return {m.polarity, m.rpm, m.delayUs, m.advance, m.voltLow, m.voltHigh};
}
