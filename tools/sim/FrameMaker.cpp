// The decoder's speed and advance rules, inverted by a short search checked with measure.
#include "tools/sim/FrameMaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

std::int32_t decodedRpm(std::int32_t period)
{
    return ((1000000 / period) * SpeedConstant / 100) * 100;
}

}  // namespace

void setPolarity(SensorFrame& frame, Polarity polarity)
{
    switch (polarity) {
        case Polarity::Positive:
            frame.LeftCount = 100;
            frame.RightCount = 200;
            break;
        case Polarity::Negative:
            frame.LeftCount = 200;
            frame.RightCount = 100;
            break;
        case Polarity::None:
            frame.LeftCount = 150;
            frame.RightCount = 150;
            break;
    }
}

namespace {

std::optional<MadeFrame> searchFrame(const OperatingPoint& point)
{
    if (!(point.rpm >= 100))
        return std::nullopt;

    // RPM = ((1000000 div P) x 43 div 100) x 100: the quotient q = 1000000 div P decides the
    // speed, and every P in (1000000 / (q + 1), 1000000 / q] gives the same q. Take the q whose
    // speed is nearest, then the P of it nearest 43,000,000 / RPM.
    const double estimate = 1000000.0 * SpeedConstant / point.rpm;
    const auto firstQuotient = static_cast<std::int32_t>(point.rpm / SpeedConstant) - 3;
    std::int32_t period = 0;
    double bestMiss = std::numeric_limits<double>::max();
    double bestDistance = std::numeric_limits<double>::max();
    for (std::int32_t q = std::max(firstQuotient, 1); q <= firstQuotient + 6; ++q) {
        const std::int32_t low = 1000000 / (q + 1) + 1;
        const std::int32_t high = std::min<std::int32_t>(1000000 / q, CountLimit);
        if (low > high)
            continue;
        const auto candidate = static_cast<std::int32_t>(
            std::clamp<double>(std::llround(estimate), double(low), double(high)));
        const double miss = std::abs(decodedRpm(candidate) - point.rpm);
        const double distance = std::abs(candidate - estimate);
        if (miss < bestMiss || (miss == bestMiss && distance < bestDistance)) {
            bestMiss = miss;
            bestDistance = distance;
            period = candidate;
        }
    }
    if (period == 0 || bestMiss >= 100)
        return std::nullopt;

    // Advance = SensorPos - DelayCount / (PeriodCount / 360), so the delay is the angle between
    // sensor and spark in counts.
    const double delayEstimate = (point.sensorPos - point.advance) * period / 360.0;
    const auto delayCentre = static_cast<std::int32_t>(std::llround(delayEstimate));
    const std::int32_t wantedAdvance = roundHalfEven(point.advance);

    std::optional<MadeFrame> best;
    double bestAdvanceMiss = std::numeric_limits<double>::max();
    for (std::int32_t delay = delayCentre - 2; delay <= delayCentre + 2; ++delay) {
        if (delay < 0 || delay > CountLimit || delay >= period)
            continue;
        SensorFrame frame;
        setPolarity(frame, point.polarity);
        frame.DelayCount = static_cast<std::uint16_t>(delay);
        frame.PeriodCount = static_cast<std::uint16_t>(period);
        frame.VoltLow = point.voltLow;
        frame.VoltHigh = point.voltHigh;
        const auto measured = measure(frame, point.sensorPos);
        if (!measured || measured->rpm != decodedRpm(period))
            continue;
        // Prefer the delay whose rounded advance is the wanted one, then the nearest exact one.
        const double exact = point.sensorPos - delay / (period / 360.0);
        const double miss =
            std::abs(exact - point.advance) + (measured->advance == wantedAdvance ? 0.0 : 1000.0);
        if (miss < bestAdvanceMiss) {
            bestAdvanceMiss = miss;
            best = MadeFrame{frame, *measured, false};
        }
    }
    if (!best || std::abs(best->measured.advance - point.advance) > 1.0)
        return std::nullopt;
    return best;
}

}  // namespace

std::optional<MadeFrame> makeFrame(const OperatingPoint& point)
{
    // Counts are what the engine gives: periods 3328 to 3583 (about 12000 to 12900 rpm) carry
    // a 13 in their high byte, and so do other counts and voltages now and then, as from the
    // real box. The framer keeps them.
    auto made = searchFrame(point);
    if (made) {
        std::array<std::uint8_t, FrameSize> bytes{};
        encodeFrame(made->frame, bytes);
        made->carriesCr = std::find(bytes.begin(), bytes.end() - 1, 13) != bytes.end() - 1;
    }
    return made;
}
