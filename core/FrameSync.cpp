#include "core/FrameSync.h"

#include "core/SensorFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The lowest period the decoder files (bin 250); a frame the box sends is at least this slow.
constexpr std::uint16_t LowestFiledPeriod = 1713;
// Frames with more 13s inside than this look like a run of 13s, not like a frame.
constexpr int MostInnerCrs = 2;
// Looking at a rival alignment, this many of its newest frames are enough.
constexpr std::size_t RivalFrames = 8;
// A chain that does not continue the last frame taken needs this many frames to lock.
constexpr std::size_t LockFrames = 3;
// For this many frames after the last one taken, its alignment is given the benefit of the
// doubt; after that it must compete like any other.
constexpr std::size_t LeadFrames = 8;

std::uint16_t word(const std::uint8_t* frame, std::size_t offset)
{
    return static_cast<std::uint16_t>(frame[offset] | (frame[offset + 1] << 8));
}

std::uint16_t periodOf(const std::uint8_t* frame)
{
    return word(frame, 6);
}

int innerCrs(const std::uint8_t* frame)
{
    int n = 0;
    for (std::size_t i = 0; i + 1 < FrameSize; ++i)
        n += frame[i] == FrameTerminator;
    return n;
}

// What a frame from the box must be: counts within the range rule, a period the decoder can
// file, and a spark that comes before the next revolution's sensor pulse.
inline bool plausible(const std::uint8_t* frame)
{
    const std::uint16_t left = word(frame, 0);
    const std::uint16_t right = word(frame, 2);
    const std::uint16_t delay = word(frame, 4);
    const std::uint16_t period = word(frame, 6);
    return left <= CountLimit && right <= CountLimit && period <= CountLimit &&
           period >= LowestFiledPeriod && delay < period;
}

// An engine does not change its speed by half from one revolution to the next.
inline bool steady(std::uint16_t a, std::uint16_t b)
{
    const std::uint32_t low = std::min(a, b);
    const std::uint32_t high = std::max(a, b);
    return low != 0 && 2 * high <= 3 * low;
}

// Nor do the voltages jump: two frames in a row are alike in speed and voltages.
inline bool sameVoltages(const std::uint8_t* frame, std::uint8_t voltLow, std::uint8_t voltHigh)
{
    return std::abs(int(frame[8]) - int(voltLow)) <= 10 &&
           std::abs(int(frame[9]) - int(voltHigh)) <= 2;
}

// For a frame full of 13s: its voltages match the next frame's, or are 13 themselves (the
// reading that brought a CR).
bool voltagesFit(const std::uint8_t* frame, const std::uint8_t* later)
{
    const auto fits = [](int mine, int theirs, int tolerance) {
        return mine == FrameTerminator || std::abs(mine - theirs) <= tolerance;
    };
    return fits(frame[8], later[8], 10) && fits(frame[9], later[9], 2);
}

bool alike(const std::uint8_t* earlier, const std::uint8_t* later)
{
    return steady(periodOf(earlier), periodOf(later)) &&
           sameVoltages(later, earlier[8], earlier[9]);
}

}  // namespace

bool FrameSync::boundaryBefore(std::size_t start) const
{
    if (start == m_begin)
        return m_anchor != Anchor::None;
    return start > m_begin && m_bytes[start - 1] == FrameTerminator;
}

// Inline, as plausible(), steady() and sameVoltages(): they run for every frame taken in step.
inline bool FrameSync::Reading::like(const std::uint8_t* frame) const
{
    return steady(period, periodOf(frame)) && sameVoltages(frame, voltLow, voltHigh);
}

FrameSync::Reading FrameSync::Reading::of(const std::uint8_t* frame)
{
    return Reading{periodOf(frame), frame[8], frame[9]};
}

void FrameSync::remember(const std::uint8_t* frame, bool steadyNow)
{
    m_last = Reading::of(frame);
    m_lastSteady = steadyNow;
    if (steadyNow)
        m_trusted = m_last;
}

bool FrameSync::takeInStep(const std::uint8_t* frame)
{
    if (frame[FrameSize - 1] != FrameTerminator)
        return false;
    // Most frames hold no 13: a search for one is quicker than counting them.
    const int crs =
        std::memchr(frame, FrameTerminator, FrameSize - 1) != nullptr ? innerCrs(frame) : 0;
    if (crs == 0) {
        // What the plain rule accepts is always taken. An impossible one (a zero period, a
        // count out of range) gives no speed, and what follows it must prove itself.
        if (plausible(frame))
            remember(frame, m_last.like(frame) || m_trusted.like(frame));
        else
            m_lastSteady = false;
        return true;
    }
    // A CR just before the expected one that the last frame did not have is what a lost
    // byte looks like when the next frame starts with a 13: that is left to the search.
    const bool newCrBeforeLast =
        frame[FrameSize - 2] == FrameTerminator && m_last.voltHigh != FrameTerminator;
    if (crs > MostInnerCrs || newCrBeforeLast || !plausible(frame) || !m_lastSteady ||
        !m_last.like(frame))
        return false;
    remember(frame, true);
    return true;
}

bool FrameSync::rivalAlive(std::size_t cr, std::size_t since) const
{
    if (cr < m_begin + FrameSize - 1 || m_bytes[cr] != FrameTerminator)
        return false;
    std::size_t start = cr - (FrameSize - 1);
    const std::uint8_t* later = nullptr;
    std::size_t frames = 0;
    while (frames < RivalFrames && start >= since && boundaryBefore(start)) {
        const std::uint8_t* frame = m_bytes.data() + start;
        if (!plausible(frame) || (later && !alike(frame, later)))
            return false;
        later = frame;
        ++frames;
        if (start < m_begin + FrameSize)
            break;
        start -= FrameSize;
    }
    return frames > 0;
}

bool FrameSync::tryLock(std::size_t cr)
{
    if (cr < m_begin + FrameSize - 1)
        return false;
    const std::size_t newest = cr - (FrameSize - 1);
    if (!boundaryBefore(newest))
        return false;  // no CR 11 bytes back: no frame can end here
    const auto startOf = [newest](std::size_t i) { return newest - i * FrameSize; };
    const auto frameAt = [this, &startOf](std::size_t i) { return m_bytes.data() + startOf(i); };
    // How many frames the chain of CRs 11 apart holds, counting back from this CR.
    const auto chainLength = [&](std::size_t limit) {
        std::size_t n = 1;
        while (n < limit && startOf(n - 1) >= m_begin + FrameSize && boundaryBefore(startOf(n)))
            ++n;
        return n;
    };

    const bool plain = innerCrs(frameAt(0)) == 0;
    std::size_t verified = 1;
    if (!plain) {
        // While the alignment of the last frame taken still has a CR at every place it should,
        // and that frame was steady, it is the better explanation of the CRs: a damaged frame
        // in it does not hand the line to another alignment. Only it may lock then.
        const bool oldLeads = m_anchor == Anchor::Frame && m_lastSteady && m_oldIntact &&
                              cr < m_begin + LeadFrames * FrameSize;
        if (oldLeads && (cr - (m_begin + FrameSize - 1)) % FrameSize != 0)
            return false;
        // Even in its lead, the old alignment needs a frame after the one that failed in step.
        const std::size_t n = chainLength(LockFrames);
        if (n < (oldLeads ? 2 : LockFrames))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* frame = frameAt(i);
            if (innerCrs(frame) > MostInnerCrs || !plausible(frame))
                return false;
            if (i > 0 && !alike(frame, frameAt(i - 1)))
                return false;
        }
        // Within its lead, the old alignment's speed is still the last frame's.
        if (oldLeads && !m_last.like(frameAt(n - 1)))
            return false;
        // Any other chain must beat every rival, judged over as many frames as this chain
        // has good ones in a row (up to eight).
        if (!oldLeads) {
            std::size_t run = n;
            const std::size_t longest = chainLength(RivalFrames);
            while (run < longest) {
                const std::uint8_t* frame = frameAt(run);
                if (innerCrs(frame) > MostInnerCrs || !plausible(frame) ||
                    !alike(frame, frameAt(run - 1)))
                    break;
                ++run;
            }
            for (std::size_t back = 1; back < FrameSize; ++back)
                if (rivalAlive(cr - back, startOf(run - 1)))
                    return false;
        }
        verified = n;
    }

    // Locked. The chain's older frames, held while looking, are handed over too as far back as
    // they pass; more easily where the chain continues the last frame taken.
    const std::size_t length = chainLength(m_ready.size());
    const bool continues = startOf(length - 1) == m_begin && m_anchor == Anchor::Frame &&
                           m_lastSteady && length <= LeadFrames;
    std::size_t oldest = verified - 1;
    for (std::size_t i = verified; i < length; ++i) {
        const std::uint8_t* frame = frameAt(i);
        const int crs = innerCrs(frame);
        const std::uint8_t* later = frameAt(i - 1);
        const bool likely = plausible(frame) && steady(periodOf(frame), periodOf(later));
        bool ok = crs == 0;
        if (continues && crs <= MostInnerCrs)  // a speed jump alone may be the frame's own
            ok = ok || (plausible(frame) && (likely || voltagesFit(frame, later) ||
                                             sameVoltages(frame, m_last.voltLow, m_last.voltHigh)));
        else if (continues)
            ok = ok || (likely && voltagesFit(frame, later));
        else  // a frame that starts with a 13 is where a lost byte hides a boundary
            ok = ok || (crs <= MostInnerCrs && likely && voltagesFit(frame, later) &&
                        frame[0] != FrameTerminator);
        if (!ok)
            break;
        oldest = i;
    }
    m_readyCount = oldest + 1;
    for (std::size_t i = 0; i < m_readyCount; ++i)
        m_ready[i] = startOf(oldest - i);
    m_counters.bytesSkipped += startOf(oldest) - m_begin;
    m_commitTo = cr + 1;

    // What the next in-step frame is measured against.
    const std::uint8_t* last = frameAt(0);
    if (plausible(last)) {
        const bool follows = oldest >= 1 ? plausible(frameAt(1)) && alike(frameAt(1), last)
                                         : continues && m_last.like(last);
        remember(last, follows || m_trusted.like(last));
    } else {
        m_lastSteady = false;
    }
    m_inStep = true;
    ++m_counters.stepsFound;
    return true;
}

bool FrameSync::process()
{
    m_readyCount = 0;
    if (m_inStep) {
        if (m_end - m_begin < FrameSize)
            return false;
        if (takeInStep(m_bytes.data() + m_begin)) {
            m_ready[0] = m_begin;
            m_readyCount = 1;
            m_commitTo = m_begin + FrameSize;
            return true;
        }
        // Out of step: look again from just after the last frame taken.
        m_inStep = false;
        ++m_counters.stepsLost;
        m_scan = m_begin;
        m_oldIntact = true;
        m_oldNext = m_begin + FrameSize - 1;
    }
    while (m_scan < m_end) {
        const std::size_t at = m_scan++;
        if (at == m_oldNext) {
            if (m_bytes[at] == FrameTerminator)
                m_oldNext += FrameSize;
            else
                m_oldIntact = false;
        }
        if (m_bytes[at] == FrameTerminator && tryLock(at))
            return true;
    }
    return false;
}

void FrameSync::commit()
{
    m_counters.framesDecoded += m_readyCount;
    m_readyCount = 0;
    m_begin = m_commitTo;
    m_anchor = Anchor::Frame;
    if (m_scan < m_begin)
        m_scan = m_begin;
}
