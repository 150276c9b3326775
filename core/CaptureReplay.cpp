#include "CaptureReplay.h"

void CaptureReplay::feed(std::span<const std::uint8_t> bytes)
{
    m_cutter.feed(bytes, [this](std::span<const std::uint8_t> chunk) {
        // Any other length is what the live reader drops too.
        if (chunk.size() == FrameSize)
            DecodeFrame(m_target, chunk.first<FrameSize>());
    });
}
