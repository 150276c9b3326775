/*
 * Each frame updates the count and the last figures; those that fall on the current spacing also
 * become points.
 */
#include "core/CaptureTrace.h"

void CaptureTrace::add(const Measurement& m)
{
    ++m_frames;
    m_last = frameFigures(m);
    if ((m_frames - 1) % m_spacing != 0)
        return;
    m_points.push_back({double(m_frames), m.rpm, m.advance});
    if (m_points.size() <= MaxPoints)
        return;
    // Frames 1, 1 + 2s, 1 + 4s, ... stay: those the doubled spacing keeps.
    std::size_t kept = 0;
    // The first time, 4097 points become 2049, frame 4097 included, and frame 4099 comes next.
    for (std::size_t i = 0; i < m_points.size(); i += 2)
        m_points[kept++] = m_points[i];
    m_points.resize(kept);
    m_spacing *= 2;
}
