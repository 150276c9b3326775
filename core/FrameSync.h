// The framer: finds the sensor box's frames in the byte stream by their length as well as by
// their CR, so that a data byte 13 inside a frame no longer cuts it apart.
//
// In step, the frame that ends 11 bytes after the last frame's CR is taken at its own CR: at
// once when it holds no other CR (what the plain rule accepts), and when it holds one or two
// 13s, if it is plausible and alike the last frame in speed and voltages. When that CR is
// missing or the frame does not fit, the framer falls out of step and looks again, one byte at
// a time, through the bytes it has held since the last frame it took. It locks again on a
// chunk the plain rule accepts (on a clean line always a real frame); or, for a few frames, on
// the old alignment once a good frame follows; or on a chain of CRs 11 apart whose newest
// frames are plausible and alike while every other alignment shows an impossible frame or a
// jump over the same stretch. On locking it hands over the chain's held frames in order, so
// frames are not lost while it looks. When two alignments stay equally believable it hands
// over nothing.
//
// No timing is used: the box sends back to back at high speed, and adapters deliver bursts.
// The result does not depend on how the bytes are split into feeds.
#pragma once

#include "core/LinkCounters.h"
#include "core/SensorFrame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class FrameSync {
public:
    // At most this many bytes are held while out of step (about 186 frames); beyond it the
    // oldest go, counted as dropped.
    static constexpr std::size_t HoldLimit = 2048;

    // Feeds bytes as they arrive; onFrame(std::span<const std::uint8_t, FrameSize>) is called
    // for every frame found, in stream order. The span is valid during the call only.
    template <typename OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    const LinkCounters& counters() const { return m_counters; }
    // Where in the stream (bytes from the first one fed) a frame handed to onFrame starts;
    // valid during that call only.
    std::uint64_t streamOffsetOf(std::span<const std::uint8_t, FrameSize> frame) const
    {
        if (frame.data() == m_direct)  // taken where it lies in the bytes fed, the newest ones
            return m_counters.bytesReceived - FrameSize;
        const auto at = static_cast<std::size_t>(frame.data() - m_bytes.data());
        return m_counters.bytesReceived - (m_end - at);
    }
    bool inStep() const { return m_inStep; }
    // Bytes received that are neither handed over, skipped nor dropped yet.
    std::size_t held() const { return m_end - m_begin; }
    // How many more bytes may come before one of them could end a frame: in step, the rest of
    // the frame begun after the last one taken; out of step any byte may, so 1.
    std::size_t bytesBeforeFrameEnd() const
    {
        return m_inStep && held() < FrameSize ? FrameSize - held() : 1;
    }

private:
    enum class Anchor {
        None,         // the byte before the held ones is unknown (dropped by the bound)
        StreamStart,  // nothing came before: counts as a CR, as for the plain rule
        Frame,        // the CR of the last frame taken
    };

    void push(std::uint8_t byte);
    // push() for each byte, for a run that the bound cannot cut (held + size <= HoldLimit).
    void pushRun(std::span<const std::uint8_t> run);
    // Makes room for n more bytes at the end of the storage.
    void slideIfFull(std::size_t n);
    // Runs the state machine over the held bytes; true when m_ready lists frames to hand over
    // (then commit() must follow).
    bool process();
    void commit();

    // What a frame says that does not jump from one revolution to the next.
    struct Reading {
        std::uint16_t period = 0;
        std::uint8_t voltLow = 0;
        std::uint8_t voltHigh = 0;
        bool like(const std::uint8_t* frame) const;
        static Reading of(const std::uint8_t* frame);
    };

    // Whether the frame expected in step (at `frame`) is taken; only a frame taken changes
    // what the next one is measured against.
    bool takeInStep(const std::uint8_t* frame);
    void remember(const std::uint8_t* frame, bool steadyNow);
    bool tryLock(std::size_t cr);
    bool boundaryBefore(std::size_t start) const;
    // Whether the chain ending at this CR is as believable as the one being locked on: its
    // frames since `since` (where that one's good frames start) are plausible and alike in
    // speed and voltages. Older frames are not held against it: a chain may reach back into
    // garbage by chance.
    bool rivalAlive(std::size_t cr, std::size_t since) const;

    static constexpr std::size_t Storage = 2 * HoldLimit;

    // Held bytes are m_bytes[m_begin, m_end); m_begin is the first byte after the anchor.
    std::array<std::uint8_t, Storage> m_bytes{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_scan = 0;  // out of step: bytes before this one have been looked at
    bool m_inStep = false;
    Anchor m_anchor = Anchor::StreamStart;
    // The last plausible frame taken, and whether it followed its own predecessor (or the last
    // trusted frame) without a jump: only then does an in-step frame with 13s inside pass on
    // likeness alone.
    Reading m_last;
    bool m_lastSteady = false;
    // The last frame taken that was alike the one before it or this one itself.
    Reading m_trusted;
    // Out of step: whether the last frame's alignment has had a CR at every place it should
    // so far, and the next such place.
    bool m_oldIntact = false;
    std::size_t m_oldNext = 0;

    // Frames ready to hand over (their first bytes), oldest first, and where the held bytes
    // start once they are handed over.
    std::array<std::size_t, HoldLimit / FrameSize + 1> m_ready{};
    std::size_t m_readyCount = 0;
    std::size_t m_commitTo = 0;

    LinkCounters m_counters;
    // In step with nothing held, frames are judged where they lie in the bytes fed, not copied
    // in first: the one being handed over, during onFrame only.
    const std::uint8_t* m_direct = nullptr;
};

inline void FrameSync::push(std::uint8_t byte)
{
    ++m_counters.bytesReceived;
    if (m_end - m_begin == HoldLimit) {
        ++m_begin;
        ++m_counters.bytesDropped;
        m_anchor = Anchor::None;
        if (m_scan < m_begin)
            m_scan = m_begin;
    }
    slideIfFull(1);
    m_bytes[m_end++] = byte;
}

inline void FrameSync::slideIfFull(std::size_t n)
{
    if (m_end + n <= Storage)
        return;
    // Slide the held bytes to the front; in step they are fewer than a frame.
    std::size_t kept = 0;
    for (std::size_t i = m_begin; i < m_end; ++i)
        m_bytes[kept++] = m_bytes[i];
    m_scan -= m_begin;
    m_oldNext = m_oldNext >= m_begin ? m_oldNext - m_begin : 0;
    m_begin = 0;
    m_end = kept;
}

inline void FrameSync::pushRun(std::span<const std::uint8_t> run)
{
    m_counters.bytesReceived += run.size();
    slideIfFull(run.size());
    std::copy(run.begin(), run.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_end));
    m_end += run.size();
}

template <typename OnFrame>
void FrameSync::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (m_inStep && m_end == m_begin) {
            // What process() would do with the frame once held, without holding it: taken, or
            // held after all and judged again (a frame not taken changes nothing).
            while (bytes.size() - at >= FrameSize && takeInStep(bytes.data() + at)) {
                m_counters.bytesReceived += FrameSize;
                ++m_counters.framesDecoded;
                m_direct = bytes.data() + at;
                onFrame(std::span<const std::uint8_t, FrameSize>(m_direct, FrameSize));
                at += FrameSize;
            }
            m_direct = nullptr;
            if (at == bytes.size())
                break;
        }
        if (m_inStep && m_end - m_begin < FrameSize) {
            // In step nothing happens until a whole frame is held, so the bytes that complete
            // it are taken in one go.
            const std::size_t n = std::min(FrameSize - (m_end - m_begin), bytes.size() - at);
            pushRun(bytes.subspan(at, n));
            at += n;
            if (m_end - m_begin < FrameSize)
                break;
        } else {
            push(bytes[at++]);
            if (m_inStep && m_end - m_begin < FrameSize)
                continue;
        }
        while (process()) {
            for (std::size_t i = 0; i < m_readyCount; ++i)
                onFrame(std::span<const std::uint8_t, FrameSize>(m_bytes.data() + m_ready[i],
                                                                 FrameSize));
            commit();
        }
    }
}
