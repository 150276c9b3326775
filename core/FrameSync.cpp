#include "core/FrameSync.h"

#include "core/SensorFrame.h"

namespace {

// The lowest period the decoder files (bin 250); a frame the box sends is at least this slow.
constexpr std::uint16_t LowestFiledPeriod = 1713;
// A chain of CRs 11 apart whose newest frame holds 13s locks after this many frames.
constexpr int LockFrames = 3;
// Chains are compared over at most this many frames; a longer one counts as unbroken.
constexpr int LongestCompared = 32;
// After this many frames in a row with their 13s elsewhere, that is where the stream has them.
constexpr int ThirteensMoveAfter = 3;
// After this many frames in a row without a 13, where the stream had them is forgotten.
constexpr int ThirteensForgottenAfter = 3;

// What a frame from the box must be: counts within the range rule, a period the decoder can
// file, and a spark that comes before the next revolution's sensor pulse.
bool plausible(const std::uint8_t* frame)
{
    const std::uint16_t period = frameWord(frame, 6);
    return frameWord(frame, 0) <= CountLimit && frameWord(frame, 2) <= CountLimit &&
           period <= CountLimit && period >= LowestFiledPeriod && frameWord(frame, 4) < period;
}

}  // namespace

bool FrameSync::boundaryBefore(std::size_t start) const
{
    if (start == m_begin)
        return m_anchor != Anchor::None;
    return start > m_begin && m_bytes[start - 1] == FrameTerminator;
}

std::uint16_t FrameSync::thirteensAt(std::size_t end) const
{
    std::uint16_t mask = 0;
    const std::uint8_t* frame = m_bytes.data() + end - (FrameSize - 1);
    for (std::size_t i = 0; i + 1 < FrameSize; ++i)
        if (frame[i] == FrameTerminator)
            mask = static_cast<std::uint16_t>(mask | (1u << i));
    return mask;
}

bool FrameSync::fits(std::size_t end) const
{
    if (end < m_begin + FrameSize - 1 || end >= m_end || m_bytes[end] != FrameTerminator)
        return false;
    const std::size_t start = end - (FrameSize - 1);
    if (!boundaryBefore(start))
        return false;
    const std::uint8_t* frame = m_bytes.data() + start;
    return std::memchr(frame, FrameTerminator, FrameSize - 1) == nullptr || plausible(frame);
}

std::ptrdiff_t FrameSync::chainStart(std::size_t end) const
{
    if (!fits(end))
        return static_cast<std::ptrdiff_t>(end + 1);
    std::size_t start = end - (FrameSize - 1);
    for (int frames = 1;; ++frames) {
        // The frame at start fits; the one before it ends at start - 1.
        if (start == m_begin)
            return Unbroken;  // continues the last frame taken, or the stream's start
        if (start < m_begin + FrameSize) {
            // It would reach across the start of the held bytes: across the last frame taken
            // it cannot (that one was a frame), across the stream's start or dropped bytes
            // nothing is known.
            return m_anchor == Anchor::Frame ? static_cast<std::ptrdiff_t>(start) : Unbroken;
        }
        if (frames >= LongestCompared)
            return Unbroken;
        if (!fits(start - 1))
            return static_cast<std::ptrdiff_t>(start);
        start -= FrameSize;
    }
}

bool FrameSync::thirteensAsBefore(std::uint16_t mask) const
{
    return m_thirteens != 0 && (mask & m_thirteens) == m_thirteens;
}

bool FrameSync::behindAStrayCr(std::size_t start) const
{
    // Right after the last frame taken, a lone CR and then a frame with 13s inside: that CR is
    // a stray byte before the frame, or the first byte of a frame that began with a 13 and
    // gained a byte after it, which then ends where this one does. Both readings explain
    // every byte, so the frame is not handed over (nor would the plain rule take it, for its
    // 13s). Unless it puts its 13s where the frames taken before had them and the last one
    // did not: then the last one was read a byte early, ending at a 13 of its own, and this
    // CR is its true end.
    if (start != m_begin + 1 || m_anchor == Anchor::StreamStart ||
        m_bytes[m_begin] != FrameTerminator)
        return false;
    const std::uint16_t mask = thirteensAt(start + FrameSize - 1);
    return mask != 0 && !(thirteensAsBefore(mask) && !thirteensAsBefore(m_lastThirteens));
}

void FrameSync::rememberThirteens(std::uint16_t mask)
{
    m_lastThirteens = mask;
    if (mask == 0) {
        // A few frames without a 13 in a row: where the 13s were is no longer known.
        if (m_plainRun < ThirteensForgottenAfter && ++m_plainRun == ThirteensForgottenAfter) {
            m_thirteens = 0;
            m_otherThirteens = 0;
        }
        return;
    }
    m_plainRun = 0;
    // One frame that puts its 13s elsewhere does not change where the stream puts them; three
    // in a row do, to the 13s they share (none: unknown).
    if (thirteensAsBefore(mask)) {
        m_otherThirteens = 0;
        return;
    }
    m_sharedThirteens = m_otherThirteens == 0 ? mask : m_sharedThirteens & mask;
    if (++m_otherThirteens == ThirteensMoveAfter) {
        m_thirteens = m_sharedThirteens;
        m_otherThirteens = 0;
    }
}

bool FrameSync::losesOnThirteens(std::size_t ours, std::size_t end) const
{
    return thirteensAsBefore(thirteensAt(ours)) && fits(end) &&
           !thirteensAsBefore(thirteensAt(end));
}

bool FrameSync::tryLock(std::size_t cr)
{
    if (!fits(cr))
        return false;
    const std::size_t newest = cr - (FrameSize - 1);
    const bool plain = thirteensAt(cr) == 0;
    if (plain) {
        // Out of step a chunk the plain rule accepts needs another right before it, or the last
        // frame taken; else it waits for the frames after it: alone it may be a piece of a
        // burst of noise, or of a frame whose CR was lost.
        const bool anchored = newest == m_begin && m_anchor != Anchor::None;
        if (!anchored &&
            !(newest >= m_begin + FrameSize && fits(newest - 1) && thirteensAt(newest - 1) == 0))
            return false;
    } else {
        std::size_t start = newest;
        int frames = 1;
        while (frames < LockFrames && start >= m_begin + FrameSize && fits(start - 1)) {
            start -= FrameSize;
            ++frames;
        }
        if (frames < LockFrames)
            return false;
        // Every other alignment must have been contradicted since this chain began.
        const std::ptrdiff_t ours = chainStart(cr);
        for (std::size_t back = 1; back < FrameSize && cr >= m_begin + back; ++back) {
            const std::ptrdiff_t theirs = chainStart(cr - back);
            // A break within our chain's first frame does not tell the two apart.
            const bool toldApart = theirs != Unbroken &&
                                   (ours == Unbroken || theirs >= ours + std::ptrdiff_t(FrameSize));
            if (!toldApart && !losesOnThirteens(cr, cr - back)) {
                m_counters.ambiguous = true;
                return false;
            }
        }
    }

    // Locked: the chain's held frames go too, oldest first. Behind a chunk the plain rule
    // accepts, no other alignment was weighed: there the chain's oldest frame, when it holds
    // 13s, needs the last frame taken (or the stream's start) before it, else it is left out.
    std::size_t oldest = newest;
    while (oldest >= m_begin + FrameSize && fits(oldest - 1))
        oldest -= FrameSize;
    const bool unanchoredThirteens = plain && !(oldest == m_begin && m_anchor != Anchor::None) &&
                                     thirteensAt(oldest + FrameSize - 1) != 0;
    if (oldest < newest && (unanchoredThirteens || behindAStrayCr(oldest)))
        oldest += FrameSize;
    m_readyCount = (newest - oldest) / FrameSize + 1;
    for (std::size_t i = 0; i < m_readyCount; ++i)
        m_ready[i] = oldest + i * FrameSize;
    for (std::size_t i = 0; i < m_readyCount; ++i)
        rememberThirteens(thirteensAt(m_ready[i] + FrameSize - 1));
    m_counters.bytesSkipped += oldest - m_begin;
    m_commitTo = cr + 1;
    m_counters.ambiguous = false;
    m_inStep = true;
    ++m_counters.stepsFound;
    return true;
}

FrameSync::Verdict FrameSync::judgeInStep()
{
    const std::size_t end = m_begin + FrameSize - 1;
    if (m_bytes[end] != FrameTerminator)
        return Verdict::Lose;
    const std::uint16_t mask = thirteensAt(end);
    if (mask == 0) {
        rememberThirteens(0);
        return Verdict::Take;  // what the plain rule accepts is always taken
    }
    if (!plausible(m_bytes.data() + m_begin))
        return Verdict::Lose;
    // With 13s inside, the next frame must end in its CR too (held() is two frames by now).
    // When it does not, this one is not handed over, but it fits where the frames before it
    // lay, so whatever broke the line came after it: no frame found later may reach into it.
    if (!fits(end + FrameSize))
        return Verdict::LoseAfter;
    // Another alignment with a CR inside this frame fits as well, and puts its 13s where the
    // frames taken before had them while this one does not: the line gained a byte or lost
    // one and a 13 now stands where the CR was; let the search decide.
    if (!thirteensAsBefore(mask)) {
        for (std::size_t i = 0; i + 1 < FrameSize; ++i) {
            const std::size_t rivalEnd = m_begin + i + FrameSize;
            if ((mask >> i & 1u) != 0 && fits(rivalEnd) && thirteensAsBefore(thirteensAt(rivalEnd)))
                return Verdict::LoseBefore;
        }
    }
    if (gainedAByte(end))
        return Verdict::LoseBefore;
    rememberThirteens(mask);
    return Verdict::Take;
}

bool FrameSync::gainedAByte(std::size_t end) const
{
    // This frame and the next put 13s where the frames taken before had none, the next one in
    // its first byte, and the frame that ends one byte after the next one fits and puts them
    // as before: the line gained a byte here, a 13 of the frame's own stands where its CR was
    // and the CR now begins the next. The plain rule refuses such a frame for its inner 13s;
    // so does the search that follows. Needs the byte after the next frame.
    const std::size_t nextEnd = end + FrameSize;
    return thirteensElsewhere(end) && m_bytes[nextEnd - (FrameSize - 1)] == FrameTerminator &&
           thirteensElsewhere(nextEnd) && fits(nextEnd + 1) &&
           thirteensAsBefore(thirteensAt(nextEnd + 1));
}

bool FrameSync::thirteensElsewhere(std::size_t end) const
{
    const std::uint16_t mask = thirteensAt(end);
    return m_thirteens != 0 && mask != 0 && !thirteensAsBefore(mask);
}

bool FrameSync::process()
{
    m_readyCount = 0;
    if (m_inStep) {
        const std::size_t n = held();
        if (n < FrameSize)
            return false;
        const std::size_t end = m_begin + FrameSize - 1;
        // A frame with 13s inside waits for the next frame's CR, and in the case gainedAByte()
        // looks at, for one byte more.
        const bool waits =
            m_bytes[end] == FrameTerminator &&
            std::memchr(m_bytes.data() + m_begin, FrameTerminator, FrameSize - 1) != nullptr &&
            plausible(m_bytes.data() + m_begin) &&
            (n < 2 * FrameSize ||
             (n == 2 * FrameSize && thirteensElsewhere(end) && fits(end + FrameSize) &&
              m_bytes[end + 1] == FrameTerminator && thirteensElsewhere(end + FrameSize)));
        if (waits)
            return false;
        const Verdict verdict = judgeInStep();
        if (verdict == Verdict::Take) {
            m_ready[0] = m_begin;
            m_readyCount = 1;
            m_commitTo = m_begin + FrameSize;
            return true;
        }
        // Out of step: look again from just after the last frame taken, or after the one
        // that fitted but was not confirmed.
        m_inStep = false;
        ++m_counters.stepsLost;
        if (verdict == Verdict::LoseAfter) {
            m_lastThirteens = thirteensAt(m_begin + FrameSize - 1);
            m_counters.bytesSkipped += FrameSize;
            m_begin += FrameSize;
        } else if (verdict == Verdict::LoseBefore) {
            // The frame taken last looked like one only by the 13 where a CR should be: the
            // search must not favour what continues it.
            m_anchor = Anchor::None;
        }
        m_scan = m_begin;
    }
    while (m_scan < m_end) {
        const std::size_t at = m_scan++;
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
