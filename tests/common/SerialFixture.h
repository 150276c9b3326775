// What the port tests share: a decode target of their own with a log of the status lines it
// received, distinct frames, and ways to put bytes on a pseudo-terminal's line.
#pragma once

#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "core/Measurement.h"
#include "core/StatusText.h"
#include "tests/common/FrameBytes.h"
#include "tools/common/LinePacer.h"
#include "tools/common/PseudoTerminal.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using Frame = std::array<std::uint8_t, FrameSize>;

// The status lines the reader handed over, in order.
class StatusLog {
public:
    StatusSink sink()
    {
        return [this](std::string_view line) {
            std::lock_guard lock(m_lock);
            m_lines.emplace_back(line);
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_lock);
        return m_lines.size();
    }
    bool contains(const std::string& line) const
    {
        std::lock_guard lock(m_lock);
        for (const auto& l : m_lines)
            if (l == line)
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    // Appended by the reader thread through the sink, read by the test thread; under m_lock.
    std::vector<std::string> m_lines;
};

// The state DecodeFrame files into, private to one test. Declare it before the PortUnit
// that decodes into it, so the port (and its reader) goes first.
struct DecodeRig {
    AdvanceTable table;
    std::atomic<std::uint8_t> sensorPos{12};
    std::atomic<std::int32_t> missedTicks{0};
    StatusLog log;

    DecodeTarget target() { return DecodeTarget{table, sensorPos, missedTicks, log.sink()}; }
};

inline bool carriesCr(const Frame& frame)
{
    for (std::size_t i = 0; i + 1 < FrameSize; ++i)
        if (frame[i] == 13)
            return true;
    return false;
}

// n frames that decode to n different status lines (each delay count its own DelayUs), none
// with a data byte 13.
inline std::vector<Frame> distinctFrames(std::size_t n, std::uint16_t firstDelay = 100)
{
    std::vector<Frame> frames;
    for (std::uint16_t delay = firstDelay; frames.size() < n; ++delay) {
        const Frame frame = frameBytes(100, 200, delay, 10000);
        if (!carriesCr(frame))
            frames.push_back(frame);
    }
    return frames;
}

// The status line the decoder builds for a frame.
inline std::string lineOf(const Frame& frame, std::uint8_t sensorPos = 12)
{
    const auto measured = measure(parseFrame(frame), sensorPos);
    return measured ? StatusLine(*measured) : std::string();
}

inline std::vector<std::string> linesOf(const std::vector<Frame>& frames)
{
    std::vector<std::string> lines;
    for (const auto& frame : frames)
        lines.push_back(lineOf(frame));
    return lines;
}

inline std::vector<std::uint8_t> concat(const std::vector<Frame>& frames)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& frame : frames)
        appendFrame(bytes, frame);
    return bytes;
}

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
