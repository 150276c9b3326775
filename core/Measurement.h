// What one frame means: RPM, its bin, the spark delay, the advance at a sensor position, the
// voltages and the polarity, worked out from the frame's counts.
#pragma once

#include "core/SensorFrame.h"

#include <cmath>
#include <cstdint>
#include <optional>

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
