// How the link is doing, as the framer and the reader count it: what came in, what became
// frames, and what was passed over on the way.
#pragma once

#include <cstdint>

// Every byte received ends up in exactly one place: in a frame handed over (FrameSize bytes
// each), skipped, dropped, or still held by the framer:
//   bytesReceived == FrameSize * framesDecoded + bytesSkipped + bytesDropped + held bytes.
struct LinkCounters {
    std::uint64_t bytesReceived = 0;
    std::uint64_t framesDecoded = 0;  // frames the framer handed to the decoder
    // Judged not to belong to any frame while out of step, and the bytes of refused frames.
    std::uint64_t bytesSkipped = 0;
    // Frames in step that break a hard limit: dropped, their bytes counted as skipped.
    std::uint64_t framesRefused = 0;
    std::uint64_t stepsLost = 0;     // times the frame expected in step was not there
    std::uint64_t stepsFound = 0;    // times the framer locked onto the frames (the first too)
    std::uint64_t bytesDropped = 0;  // let go unjudged because the held bytes hit their bound
    // True while the framer holds bytes that two alignments fit equally well: it hands over
    // nothing until the stream tells them apart.
    bool ambiguous = false;

    friend bool operator==(const LinkCounters&, const LinkCounters&) = default;
};
