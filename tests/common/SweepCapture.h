// A capture of an engine swept through its speeds: frames per bin as asked, each bin's advance
// as asked (a degree either way for a little spread), for tests that need runs to compare.
#pragma once

#include "core/Measurement.h"
#include "tests/common/FrameBytes.h"

#include <QByteArray>

#include <cmath>
#include <functional>
#include <map>

// The period count of each bin from 10 to 200, the first (longest) that falls into it.
inline std::map<int, std::uint16_t> binPeriods()
{
    std::map<int, std::uint16_t> periods;
    for (std::uint32_t period = 43000; period >= 2150; --period) {
        const int bin = static_cast<int>((1000000 / period) * SpeedConstant / 100);
        if (bin >= 10 && bin <= 200 && !periods.count(bin))
            periods[bin] = static_cast<std::uint16_t>(period);
    }
    return periods;
}

// advance(bin) in degrees, frames(bin) frames (0: none), decoded at sensorPos.
inline QByteArray sweepCapture(const std::function<double(int)>& advance,
                               const std::function<int(int)>& frames, int sensorPos)
{
    std::vector<std::uint8_t> stream;
    for (const auto& [bin, period] : binPeriods()) {
        for (int i = 0; i < frames(bin); ++i) {
            const double degrees = sensorPos - advance(bin) + (i % 3) - 1;
            const auto count = static_cast<std::uint16_t>(std::lround(degrees * period / 360.0));
            appendFrame(stream, frameBytes(7, 7, count, period));
        }
    }
    return QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));
}
