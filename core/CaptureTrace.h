// A capture's frames as the bench view shows them: the last frame's figures, polarity
// included, and the speed and the advance over the whole capture, thinned to evenly spaced
// frames so that a capture of millions of frames costs a few pages of memory.
#pragma once

#include "core/BenchModel.h"
#include "core/FrameFigures.h"
#include "core/Measurement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CaptureTrace {
public:
    // At most this many points are kept; past it every other one goes, and the spacing doubles.
    static constexpr std::size_t MaxPoints = 4096;

    // The next accepted frame of the capture, in order.
    void add(const Measurement& m);

    std::uint64_t frames() const { return m_frames; }
    // The last frame's figures; nothing before the first.
    const std::optional<FrameFigures>& last() const { return m_last; }
    // Every spacing-th frame, the first included; a point's seconds hold its frame's number,
    // counted from 1 (a capture keeps no arrival times).
    const std::vector<HistoryPoint>& points() const { return m_points; }

private:
    std::uint64_t m_frames = 0;
    std::uint64_t m_spacing = 1;
    std::optional<FrameFigures> m_last;
    std::vector<HistoryPoint> m_points;
};
