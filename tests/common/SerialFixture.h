// What the port tests on pseudo-terminals share: the decode rig and frames of DecodeRig.h, and
// ways to put bytes on a pseudo-terminal's line.
#pragma once

#include "tests/common/DecodeRig.h"
#include "tools/common/LinePacer.h"
#include "tools/common/PseudoTerminal.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class LinePace { Frames, Bytes, Burst };

// Writes the frames as a sensor box would: one frame every 11.5 ms, each byte at its own
// time on a 9600-baud line, or everything at once.
inline bool sendFrames(PseudoTerminal& pty, const std::vector<Frame>& frames, LinePace pace)
{
    const std::vector<std::uint8_t> bytes = concat(frames);
    if (pace == LinePace::Burst)
        return pty.write(bytes);
    const LinePacer pacer;
    const std::size_t step = pace == LinePace::Frames ? FrameSize : 1;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        pacer.waitForByte(at);
        if (!pty.write(std::span(bytes).subspan(at, step)))
            return false;
    }
    return true;
}

// CPU time the whole process has used, all threads together.
inline double processCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

#if defined(__SANITIZE_THREAD__)
// QProcess forks a multi-threaded test and execs at once; ThreadSanitizer would otherwise kill
// the child between fork and exec. TSAN_OPTIONS still adds to this.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif
