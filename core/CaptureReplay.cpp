/*
 * Passes the bytes to the framer and each frame found to DecodeFrame.
 */
#include "core/CaptureReplay.h"

void CaptureReplay::feed(std::span<const std::uint8_t> bytes)
{
    m_framer.feed(bytes, [this](std::span<const std::uint8_t, FrameSize> frame) {
        DecodeFrame(m_target, frame);
    });
}
