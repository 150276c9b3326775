// The framer: finds the sensor box's frames in the byte stream by the stream's own structure,
// a CR every 11 bytes, so that a data byte 13 inside a frame no longer cuts it apart.
//
// A frame is a run of 11 bytes ending in a CR whose 11th byte back is a CR too (the start of
// the stream counts as one). Only hard limits judge a frame, with 13s inside or not: counts
// within the range rule, a period the engine can have, a spark before the next sensor pulse.
// How alike two frames' values are is never asked.
//
// In step, the frame that ends 11 bytes after the last one taken is handed over at its own CR
// when it holds no other CR (what the plain rule accepts). One with 13s inside is handed over
// once the frames after it confirm it: the next frame's CR, so up to one frame later (11.5 ms
// at 9600 baud), or three frames' when it holds three 13s or more besides those the stream has
// (noise rich in 13s makes such frames easily); when both put 13s where the stream has none
// and the next one begins with a 13, one byte more tells whether the line gained a byte there.
// A frame outside the hard limits is refused (dropped and counted) and the framer stays in
// step while the CR spacing holds. Bytes that may be a line of the box's text (all printable)
// wait for the next frame too. A missing CR, text or an unconfirmed frame takes the framer
// out of step.
//
// Out of step it looks through the bytes it has held since the last frame taken, one CR at a
// time, and locks on a run of frames 11 apart that noise makes too rarely to matter (two
// frames with at most one 13 inside each, three with two, many more with more: the lengths
// are chosen from the rate at which random and 13-rich noise make such runs), once every
// other alignment has been contradicted (a missing CR, an impossible frame) since the run
// began: the stream is then explained by the fewest faults. At the stream's start what the
// plain rule accepts is taken at once. While another alignment fits every byte as well,
// nothing is handed over and the bytes are held (the counters say so). Where the two differ
// only in where their frames put the 13s, the one that puts them where the frames taken
// before had them is kept. Printable bytes that end in CR LF, hold an LF or follow text are
// a line of text, never part of a run. On locking the run's held frames are handed over in
// order, so frames are not lost while it looks; but after skipped bytes a first one with many
// 13s is left out unless it puts them as the frame after it does, and so is a first one with
// 13s inside that follows the last frame taken behind a lone CR, for that CR may begin a
// frame that gained a byte after it.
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
#include <cstring>
#include <span>

class FrameSync {
public:
    // At most this many bytes are held while out of step (about 186 frames); beyond it the
    // oldest go, counted as dropped.
    static constexpr std::size_t HoldLimit = 2048;
    // Out of step, a run of frames locks (but at the stream's start, where what the plain rule
    // accepts is taken at once) when noise makes one as rarely as this, in tenths of a decimal
    // digit: chosen from the rate at which random and 13-rich noise make such a run
    // (perf/runs/2027-01-04-framing-noise-cannot-lock.md; see the .cpp).
    static constexpr int LockEvidence = 80;

    FrameSync() = default;
    // A framer that locks on other runs, to measure what noise makes of them.
    explicit FrameSync(int lockEvidence) : m_lockEvidence(lockEvidence) {}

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
    // How many more bytes may come before the framer can decide something: in step, the rest
    // of the frame begun after the last one taken, or of the one after it when that frame
    // holds 13s and waits for the next CR (then, rarely, a byte or a frame more); out of step
    // any byte may, so 1.
    std::size_t bytesBeforeFrameEnd() const
    {
        if (!m_inStep)
            return 1;
        const std::size_t n = held();
        return n < FrameSize ? FrameSize - n : n < 2 * FrameSize ? 2 * FrameSize - n : 1;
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

    // In step, with the frame at the start of the held bytes and, when it holds 13s, the next
    // one held: it is taken; or the framer falls out of step there; or just after it, when
    // it fits but the next frame does not confirm it; or before it, when another alignment
    // explains the bytes better and the last frame taken is in doubt too.
    // A frame outside the hard limits whose CR spacing holds is refused: dropped, counted, and
    // the framer stays in step.
    enum class Verdict { Take, Refuse, Lose, LoseAfter, LoseBefore };
    Verdict judgeInStep();
    bool tryLock(std::size_t cr);
    // Whether the frames held after the frame in step ending at `end` confirm it (see the
    // .cpp), or more must come first.
    enum class Confirmation { Yes, No, Later };
    Confirmation confirmation(std::size_t end) const;
    // Whether the frame in step ending at `end` is one that gained a byte (see the .cpp).
    bool gainedAByte(std::size_t end) const;
    // Whether the frame ending at `end` holds 13s where the stream is known not to put them.
    bool thirteensElsewhere(std::size_t end) const;
    bool boundaryBefore(std::size_t start) const;
    // Whether the frame starting at `start`, found out of step, may be the tail of a frame
    // that gained a byte after a 13 (see the .cpp).
    bool behindAStrayCr(std::size_t start) const;
    // Whether the 11 bytes ending at `end` (a held position) can be a frame: a CR at both
    // ends, and within the hard limits.
    bool fits(std::size_t end) const;
    // Whether the ten data bytes ending at `end` are all printable or LF, as a text line's are.
    bool mayBeText(std::size_t end) const;
    static bool textLike(const std::uint8_t* frame);
    // Whether the frame in step with these 13s reads so only across a lost or gained byte.
    bool readAcrossAShift(std::uint16_t mask) const;
    // Whether they are a line of text by the bytes around them (see the .cpp).
    bool isText(std::size_t end) const;
    // Whether the frame ending at `end` may be part of a run the search locks on.
    bool links(std::size_t end) const;
    // Where the chain of fitting frames ending at `end` starts; Unbroken when nothing held
    // contradicts it (it reaches back to the stream's start, to bytes dropped by the bound or
    // continues the last frame taken) or it is longer than anything compared needs.
    std::ptrdiff_t chainStart(std::size_t end) const;
    // A rival alignment may be set aside when its frame ending at `end` puts its 13s elsewhere
    // than the frames taken before, while ours (ending at `ours`) puts them there.
    bool losesOnThirteens(std::size_t ours, std::size_t end) const;
    std::uint16_t thirteensAt(std::size_t end) const;
    // Whether a frame's 13s include every one of the frames taken before.
    bool thirteensAsBefore(std::uint16_t mask) const;
    void rememberThirteens(std::uint16_t mask);

    static constexpr std::size_t Storage = 2 * HoldLimit;
    static constexpr std::ptrdiff_t Unbroken = -1;

    // Held bytes are m_bytes[m_begin, m_end); m_begin is the first byte after the anchor.
    std::array<std::uint8_t, Storage> m_bytes{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_scan = 0;  // out of step: bytes before this one have been looked at
    bool m_inStep = false;
    Anchor m_anchor = Anchor::StreamStart;
    // Where the frames taken put their 13s (bit i: byte i); 0 while unknown. Frames taken that
    // put them elsewhere, in a row, and the 13s those share.
    std::uint16_t m_thirteens = 0;
    int m_otherThirteens = 0;
    std::uint16_t m_sharedThirteens = 0;
    int m_plainRun = 0;  // frames taken without a 13 since the last one with (up to a few)
    // Where the last frame taken put its 13s, or the one after it that fitted but was not
    // confirmed.
    std::uint16_t m_lastThirteens = 0;

    // Frames ready to hand over (their first bytes), oldest first, and where the held bytes
    // start once they are handed over.
    std::array<std::size_t, HoldLimit / FrameSize + 1> m_ready{};
    std::size_t m_readyCount = 0;
    std::size_t m_commitTo = 0;
    int m_lockEvidence = LockEvidence;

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
    // Slide the held bytes to the front; in step they are fewer than two frames.
    std::memmove(m_bytes.data(), m_bytes.data() + m_begin, m_end - m_begin);
    m_scan -= m_begin;
    m_end -= m_begin;
    m_begin = 0;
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
            // A frame with no 13 but its CR is taken in step without being held; anything else
            // is held and judged below.
            while (bytes.size() - at >= FrameSize && bytes[at + FrameSize - 1] == FrameTerminator &&
                   std::memchr(bytes.data() + at, FrameTerminator, FrameSize - 1) == nullptr &&
                   !textLike(bytes.data() + at)) {
                m_counters.bytesReceived += FrameSize;
                if (withinHardLimits(bytes.data() + at)) {
                    ++m_counters.framesDecoded;
                    rememberThirteens(0);
                    m_direct = bytes.data() + at;
                    onFrame(std::span<const std::uint8_t, FrameSize>(m_direct, FrameSize));
                } else {
                    // Refused, as judgeInStep() refuses it; the framer stays in step.
                    m_lastThirteens = 0;
                    ++m_counters.framesRefused;
                    m_counters.bytesSkipped += FrameSize;
                }
                at += FrameSize;
            }
            m_direct = nullptr;
            if (at == bytes.size())
                break;
        }
        const std::size_t need = bytesBeforeFrameEnd();
        if (need > 1) {
            // In step nothing happens until the bytes that let the framer decide are held, so
            // they are taken in one go.
            const std::size_t n = std::min(need, bytes.size() - at);
            pushRun(bytes.subspan(at, n));
            at += n;
            if (n < need)
                break;
        } else {
            push(bytes[at++]);
        }
        while (process()) {
            for (std::size_t i = 0; i < m_readyCount; ++i)
                onFrame(std::span<const std::uint8_t, FrameSize>(m_bytes.data() + m_ready[i],
                                                                 FrameSize));
            commit();
        }
    }
}
