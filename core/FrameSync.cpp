#include "core/FrameSync.h"

#include "core/SensorFrame.h"

#include <bit>

namespace {

// Chains are compared over at most this many frames; a longer one counts as unbroken.
constexpr int LongestCompared = 32;
// After this many frames in a row with their 13s elsewhere, that is where the stream has them.
constexpr int ThirteensMoveAfter = 3;
// After this many frames in a row without a 13, where the stream had them is forgotten.
constexpr int ThirteensForgottenAfter = 3;
constexpr std::uint8_t LineFeed = 10;
// A frame with 13s inside is confirmed by at most this many frames after it.
constexpr int MostConfirming = 4;

// How rarely noise makes a frame that fits, in tenths of a decimal digit (20: once in 100
// tries), by the 13s inside it: random bytes make one without a 13 about once in 600 tries
// (its CR is one byte in 256), bytes half of which are 13 one with a single 13 once in 500,
// with two once in 100 and with more once in 5 (perf/runs/2027-01-04-framing-noise-cannot-lock.md).
int evidenceOf(std::uint16_t thirteens)
{
    switch (std::popcount(static_cast<unsigned>(thirteens))) {
        case 0:
            return 40;
        case 1:
            return 27;
        case 2:
            return 20;
        default:
            return 4;
    }
}

bool printable(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7e;
}

}  // namespace

bool FrameSync::textLike(const std::uint8_t* frame)
{
    return std::all_of(frame, frame + FrameSize - 1,
                       [](std::uint8_t b) { return printable(b) || b == LineFeed; });
}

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
    return withinHardLimits(m_bytes.data() + start);
}

bool FrameSync::mayBeText(std::size_t end) const
{
    return textLike(m_bytes.data() + end - (FrameSize - 1));
}

bool FrameSync::isText(std::size_t end) const
{
    // Printable bytes that hold an LF, or end in CR LF, or follow a line of text (printable
    // or an LF before the CR they follow): a line of the box's own, not a frame. A frame's
    // bytes are never all printable (a count of 8224 or more in every field and a high
    // voltage of 32 V or more), so only the bytes around such a frame need a look.
    if (!mayBeText(end))
        return false;
    const std::size_t start = end - (FrameSize - 1);
    const std::uint8_t* frame = m_bytes.data() + start;
    if (std::find(frame, frame + FrameSize - 1, LineFeed) != frame + FrameSize - 1)
        return true;
    if (end + 1 < m_end && m_bytes[end + 1] == LineFeed)
        return true;
    return start >= m_begin + 2 &&
           (printable(m_bytes[start - 2]) || m_bytes[start - 2] == LineFeed);
}

bool FrameSync::links(std::size_t end) const
{
    return fits(end) && !isText(end);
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
    // A frame that may be text is left to the frames after it. So is one that puts its 13s
    // elsewhere than the stream does when the frame ending a byte later (at the stream's 13
    // before its CR, read a byte early) puts them where the stream does.
    if (!fits(cr) || mayBeText(cr))
        return false;
    if (cr + 1 < m_end && m_bytes[cr + 1] == FrameTerminator &&
        !thirteensAsBefore(thirteensAt(cr)) && fits(cr + 1) &&
        thirteensAsBefore(thirteensAt(cr + 1)))
        return false;
    const std::size_t newest = cr - (FrameSize - 1);
    std::size_t oldest = newest;
    int evidence = evidenceOf(thirteensAt(cr));
    bool plain = thirteensAt(cr) == 0;
    while (oldest >= m_begin + FrameSize && links(oldest - 1)) {
        oldest -= FrameSize;
        evidence += evidenceOf(thirteensAt(oldest + FrameSize - 1));
        plain = plain && thirteensAt(oldest + FrameSize - 1) == 0;
    }
    // At the stream's start what the plain rule accepts is taken at once, as in step: a
    // capture begins with a frame. Anywhere else a run of frames locks once noise would make
    // it too rarely: two frames with at most one 13 inside each, three with two, 20 with more.
    const bool anchored = oldest == m_begin && m_anchor != Anchor::None;
    const bool plainFromStart = plain && anchored && m_anchor == Anchor::StreamStart;
    if (!plainFromStart) {
        if (evidence < m_lockEvidence)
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

    // Locked: the chain's held frames go too, oldest first. After skipped bytes its oldest
    // frames may be noise that fits by chance, as noise rich in 13s makes one with two 13s
    // or more (beside the stream's own) about once in five tries: such a frame is kept only
    // where it puts them as the frame after it does.
    if (!anchored) {
        for (;;) {
            const std::uint16_t mask = thirteensAt(oldest + FrameSize - 1);
            const auto extra = static_cast<unsigned>(mask & ~m_thirteens);
            if (oldest == newest || std::popcount(extra) <= 1 ||
                mask == thirteensAt(oldest + 2 * FrameSize - 1))
                break;
            oldest += FrameSize;
        }
    }
    if (oldest < newest && behindAStrayCr(oldest))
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
    // Bytes that may be a line of text wait for the next frame (never so for a frame): text
    // by the bytes around it, or not followed by a frame that is no text, takes the framer
    // out of step, and the search skips it.
    if (mayBeText(end) &&
        (isText(end) || confirmation(end) != Confirmation::Yes || mayBeText(end + FrameSize)))
        return Verdict::Lose;
    const std::uint16_t mask = thirteensAt(end);
    const bool within = withinHardLimits(m_bytes.data() + m_begin);
    if (mask == 0) {
        if (!within)
            return Verdict::Refuse;
        rememberThirteens(0);
        return Verdict::Take;  // what the plain rule accepts is taken at its own CR
    }
    if (!within) {
        // A frame no engine makes, with 13s inside: refused where the frames after it confirm
        // the CR spacing, unless it reads so only because the line gained or lost a byte (see
        // below). Otherwise the search decides.
        if (readAcrossAShift(mask))
            return Verdict::LoseBefore;
        return confirmation(end) == Confirmation::Yes ? Verdict::Refuse : Verdict::Lose;
    }
    // With 13s inside, the frames after it must confirm it (they are held by now). When they
    // do not, this one is not handed over, but it fits where the frames before it lay, so
    // whatever broke the line came after it: no frame found later may reach into it.
    if (confirmation(end) == Confirmation::No)
        return Verdict::LoseAfter;
    if (readAcrossAShift(mask) || gainedAByte(end))
        return Verdict::LoseBefore;
    rememberThirteens(mask);
    return Verdict::Take;
}

bool FrameSync::readAcrossAShift(std::uint16_t mask) const
{
    // Another alignment with a CR inside this frame fits as well, and puts its 13s where the
    // frames taken before had them while this one does not: the line gained a byte or lost
    // one and a 13 now stands where the CR was; let the search decide.
    if (thirteensAsBefore(mask))
        return false;
    for (std::size_t i = 0; i + 1 < FrameSize; ++i) {
        const std::size_t rivalEnd = m_begin + i + FrameSize;
        if ((mask >> i & 1u) != 0 && fits(rivalEnd) && thirteensAsBefore(thirteensAt(rivalEnd)))
            return true;
    }
    return false;
}

FrameSync::Confirmation FrameSync::confirmation(std::size_t end) const
{
    // One frame after it, ending in its CR and fitting, confirms a frame with up to two 13s
    // besides those the stream has; one with more needs three: a burst of noise rich in 13s
    // makes such a frame and one that fits after it about once in 20 tries, three after it
    // once in 600. A frame between them that the hard limits refuse counts where its
    // spacing is sure (no 13 inside, or its 13s just where the stream has them); otherwise
    // it needs one frame more. Never more than four.
    const auto extra = static_cast<unsigned>(thirteensAt(end) & ~m_thirteens);
    int needed = std::popcount(extra) > 2 ? 3 : 1;
    std::size_t at = end;
    for (int k = 1; k <= needed; ++k) {
        if (k > MostConfirming)
            return Confirmation::No;
        at += FrameSize;
        if (at >= m_end)
            return Confirmation::Later;
        if (m_bytes[at] != FrameTerminator)
            return Confirmation::No;
        if (fits(at))
            continue;
        const std::uint16_t refused = thirteensAt(at);
        if (refused != 0 && refused != m_thirteens)
            ++needed;
    }
    return Confirmation::Yes;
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
    while (m_inStep) {
        const std::size_t n = held();
        if (n < FrameSize)
            return false;
        const std::size_t end = m_begin + FrameSize - 1;
        // A frame with 13s inside waits for the frames that confirm it, and in the case
        // gainedAByte() looks at, for one byte more.
        const bool waits =
            m_bytes[end] == FrameTerminator &&
            (std::memchr(m_bytes.data() + m_begin, FrameTerminator, FrameSize - 1) != nullptr ||
             mayBeText(end)) &&
            (n < 2 * FrameSize ||
             (n == 2 * FrameSize && withinHardLimits(m_bytes.data() + m_begin) &&
              thirteensElsewhere(end) && fits(end + FrameSize) &&
              m_bytes[end + 1] == FrameTerminator && thirteensElsewhere(end + FrameSize)) ||
             (confirmation(end) == Confirmation::Later &&
              !(n >= 2 * FrameSize && !withinHardLimits(m_bytes.data() + m_begin) &&
                readAcrossAShift(thirteensAt(end)))));
        if (waits)
            return false;
        const Verdict verdict = judgeInStep();
        if (verdict == Verdict::Take) {
            m_ready[0] = m_begin;
            m_readyCount = 1;
            m_commitTo = m_begin + FrameSize;
            return true;
        }
        if (verdict == Verdict::Refuse) {
            // Dropped and counted; the framer stays in step with the frame after it. It is the
            // last frame read in step, for behindAStrayCr().
            m_lastThirteens = thirteensAt(end);
            ++m_counters.framesRefused;
            m_counters.bytesSkipped += FrameSize;
            m_begin += FrameSize;
            continue;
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
        const std::size_t at = m_scan;
        if (m_bytes[at] == FrameTerminator && at + 1 == m_end && fits(at) && thirteensElsewhere(at))
            return false;  // its verdict needs the byte after it (see tryLock())
        ++m_scan;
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
