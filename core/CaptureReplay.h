// Replay of a raw capture: the recorded bytes run through the live reader's framer and the
// capture decoder, as fast as they come, into a table at one sensor position. The one way a
// capture is decoded, by the window and by torvidane-decode alike.
#pragma once

#include "core/AdvanceTable.h"
#include "core/CaptureDecoder.h"
#include "core/CaptureTrace.h"
#include "core/FrameSync.h"
#include "core/LinkCounters.h"
#include "core/Measurement.h"
#include "core/SensorFrame.h"

#include <cstddef>
#include <cstdint>
#include <span>

class CaptureReplay {
public:
    // Decodes into table, which must outlive the replay; no watchdog and no status line.
    CaptureReplay(AdvanceTable& table, std::uint8_t sensorPos) : m_decoder(table, sensorPos) {}

    // Every accepted frame from now on also goes into trace, which must outlive the replay.
    void traceInto(CaptureTrace& trace) { m_trace = &trace; }

    // The next bytes of the capture, in order; they may be split anywhere. The table holds
    // every frame filed so far when it returns.
    void feed(std::span<const std::uint8_t> bytes)
    {
        feed(bytes, [](const Measurement&) {});
    }
    // The same, with onMeasured(const Measurement&) called for every accepted frame in order
    // (what its status line is made from).
    template <typename OnMeasured>
    void feed(std::span<const std::uint8_t> bytes, OnMeasured&& onMeasured)
    {
        m_framer.feed(bytes, [&](std::span<const std::uint8_t, FrameSize> frame) {
            if (const auto m = m_decoder.add(frame)) {
                m_lastCr = m_framer.streamOffsetOf(frame) + FrameSize - 1;
                if (m_trace)
                    m_trace->add(*m);
                onMeasured(*m);
            }
        });
        m_decoder.flush();
    }

    // Where in the capture the CR of the frame handed to onMeasured lies; valid during that
    // call.
    std::uint64_t lastCrOffset() const { return m_lastCr; }
    // Frames the framer handed to the decoder so far.
    std::uint64_t frames() const { return m_framer.counters().framesDecoded; }
    const LinkCounters& counters() const { return m_framer.counters(); }
    // Bytes held at the end of what was fed: an unfinished frame.
    std::size_t held() const { return m_framer.held(); }

private:
    FrameSync m_framer;
    CaptureDecoder m_decoder;
    CaptureTrace* m_trace = nullptr;
    std::uint64_t m_lastCr = 0;
};
