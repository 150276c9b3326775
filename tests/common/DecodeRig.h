// What every port test needs, on any system: a decode target of its own with a log of the
// status lines it received, and distinct frames with the lines they decode to.
#pragma once

#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "core/Measurement.h"
#include "core/StatusText.h"
#include "tests/common/FrameBytes.h"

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
