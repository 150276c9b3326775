// Replay of a raw capture: the recorded bytes run through the live reader's framer and the
// decoder, as fast as they come, into whatever target the caller gives.
#pragma once

#include "core/FrameDecoder.h"
#include "core/FrameSync.h"

#include <cstdint>
#include <span>

class CaptureReplay {
public:
    // Decodes into target, which must outlive the replay.
    explicit CaptureReplay(const DecodeTarget& target) : m_target(target) {}

    // The next bytes of the capture, in order; they may be split anywhere.
    void feed(std::span<const std::uint8_t> bytes);

    // Frames the framer handed to the decoder so far.
    std::uint64_t frames() const { return m_framer.counters().framesDecoded; }
    const LinkCounters& counters() const { return m_framer.counters(); }

private:
    const DecodeTarget& m_target;
    FrameSync m_framer;
};
