/* The floor for torvidane-decode: the same framing (the framer's rules, data bytes 13, the
 * confirmation by the frames after, refused frames, text and the search out of step included),
 * decoding, filing and formatting written as plain C with no allocation per frame, to measure
 * the tool against. scripts/perf-floor checks that both print
 * the same bytes, on streams with data bytes 13 too, before it times them.
 *
 *   decode_floor [--table] [FILE]      (sensor position 12; standard input without FILE)
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { FrameSize = 11, Cr = 13, Bins = 251 };

static uint16_t cells[Bins][4];

/* The statistics filed with every bin (the table's frames, and the advance's and the delay's
 * running mean, spread and extremes, in Welford's form), as the program files them. */
struct Spread {
    double mean, squares;
    int32_t min, max;
};
static struct {
    uint64_t frames;
    struct Spread advance, delay;
} stats[Bins];

static void spread(struct Spread* s, int32_t value, uint64_t count)
{
    if (count == 1)
        s->min = s->max = value;
    else {
        s->min = value < s->min ? value : s->min;
        s->max = value > s->max ? value : s->max;
    }
    const double delta = value - s->mean;
    s->mean += delta / (double)count;
    s->squares += delta * (value - s->mean);
}

static char out[1 << 16];
static char* put = out; /* the next free byte of out */

/* Makes room for one line: no line is longer than 80 bytes. */
static void room(void)
{
    if (put + 80 > out + sizeof out) {
        fwrite(out, 1, (size_t)(put - out), stdout);
        put = out;
    }
}

#define PUT(literal) (memcpy(put, literal, sizeof literal - 1), put += sizeof literal - 1)

static void putInt(long value)
{
    unsigned long magnitude = (unsigned long)value;
    if (value < 0) {
        *put++ = '-';
        magnitude = 0UL - magnitude;
    }
    int digits = 1;
    for (unsigned long rest = magnitude; rest >= 10; rest /= 10)
        ++digits;
    put += digits;
    char* d = put;
    do
        *--d = (char)('0' + magnitude % 10);
    while (magnitude /= 10);
}

static void putTenths(unsigned tenths)
{
    putInt(tenths / 10);
    if (tenths % 10) {
        *put++ = '.';
        *put++ = (char)('0' + tenths % 10);
    }
}

static void decode(const uint8_t* f, int sensorPos, int lines)
{
    unsigned left = f[0] | f[1] << 8, right = f[2] | f[3] << 8;
    unsigned delay = f[4] | f[5] << 8, period = f[6] | f[7] << 8;
    if (left > 60000 || right > 60000 || delay > 60000 || period > 60000)
        left = right = delay = period = 0;
    if (period == 0)
        return;
    const int32_t rpm = (int32_t)(1000000 / period) * 43 / 100 * 100;
    const int32_t scaled = (int32_t)delay * 351;
    int32_t delayUs = scaled / 250;
    if (2 * (scaled % 250) > 250 || (2 * (scaled % 250) == 250 && delayUs % 2))
        ++delayUs;
    const double countsPerDegree = period / 360.0;
    const int32_t advance = (int32_t)nearbyint(sensorPos - delay / countsPerDegree);
    const int bin = rpm / 100;
    if (bin >= 10 && bin <= 250) {
        cells[bin][0] = (uint16_t)delayUs;
        cells[bin][1] = (uint16_t)advance;
        cells[bin][2] = f[8];
        cells[bin][3] = f[9];
        const uint64_t count = ++stats[bin].frames;
        spread(&stats[bin].advance, (int16_t)cells[bin][1], count);
        spread(&stats[bin].delay, cells[bin][0], count);
    }
    if (!lines)
        return;
    room();
    if (left < right)
        PUT("POSITIVE, ");
    else if (left > right)
        PUT("NEGATIVE, ");
    PUT("RPM = ");
    putInt(rpm);
    PUT(", ");
    putInt(delayUs);
    PUT("uS, ");
    putInt(advance);
    PUT("deg, L");
    putTenths(f[8]);
    PUT("v, H");
    putInt(f[9]);
    PUT("v\n");
}

/* The framing: the framer's rules, in plain C. A frame is 11 bytes ending in a CR whose 11th
 * byte back is a CR too (the stream's start counts as one) within the hard limits. In step, a
 * frame with no other CR is taken at its CR (refused, and the framer stays in step, when it
 * breaks a hard limit); one with 13s inside once the frames after it confirm it (one, or
 * three when it holds three 13s or more besides the stream's), unless another alignment puts
 * its 13s where the frames before had them and this one does not; bytes that may be text
 * wait for the next frame. Out of step the framer looks through the bytes held since the
 * last frame it took, one CR at a time: a run of frames whose 13s noise makes too rarely
 * locks once every other alignment has been contradicted since it began (or loses on where
 * it puts its 13s), text is never part of a run, and the run's held frames are handed over
 * (but for first ones with many 13s after skipped bytes, and a first one with 13s behind a
 * lone CR after the last frame). In step with nothing held, plain frames are judged where
 * they lie in the read buffer. */
enum {
    HoldLimit = 2048,
    Storage = 2 * HoldLimit,
    LowestPeriod = 1713,
    LockEvidence = 80,
    LongestCompared = 32,
    ThirteensMoveAfter = 3,
    ThirteensForgottenAfter = 3,
    MostConfirming = 4,
    LineFeed = 10,
};
enum { AnchorNone, AnchorStreamStart, AnchorFrame };
enum { Take, Refuse, Lose, LoseAfter, LoseBefore };
enum { Yes, No, Later };
#define UNBROKEN ((ptrdiff_t)-1)

static uint8_t held[Storage]; /* held bytes are held[begin, end) */
static size_t begin, end, scan, commitTo, readyCount;
static size_t ready[HoldLimit / FrameSize + 1];
static int inStep, anchor = AnchorStreamStart;
static unsigned thirteens, sharedThirteens, lastThirteens;
static int otherThirteens, plainRun;

static inline unsigned word(const uint8_t* f, int at)
{
    return f[at] | f[at + 1] << 8;
}

static inline int within(const uint8_t* f)
{
    const unsigned period = word(f, 6);
    return word(f, 0) <= 60000 && word(f, 2) <= 60000 && period <= 60000 &&
           period >= LowestPeriod && word(f, 4) < period;
}

static inline int printable(uint8_t b)
{
    return b >= 0x20 && b <= 0x7e;
}

static inline int textLike(const uint8_t* f)
{
    for (int i = 0; i < FrameSize - 1; ++i)
        if (!printable(f[i]) && f[i] != LineFeed)
            return 0;
    return 1;
}

static int evidenceOf(unsigned mask)
{
    switch (__builtin_popcount(mask)) {
    case 0: return 40;
    case 1: return 27;
    case 2: return 20;
    default: return 4;
    }
}

static int boundaryBefore(size_t start)
{
    if (start == begin)
        return anchor != AnchorNone;
    return start > begin && held[start - 1] == Cr;
}

static unsigned thirteensAt(size_t endAt)
{
    unsigned mask = 0;
    const uint8_t* f = held + endAt - (FrameSize - 1);
    for (int i = 0; i < FrameSize - 1; ++i)
        if (f[i] == Cr)
            mask |= 1u << i;
    return mask;
}

static int fits(size_t endAt)
{
    if (endAt < begin + FrameSize - 1 || endAt >= end || held[endAt] != Cr)
        return 0;
    const size_t start = endAt - (FrameSize - 1);
    return boundaryBefore(start) && within(held + start);
}

static int mayBeText(size_t endAt)
{
    return textLike(held + endAt - (FrameSize - 1));
}

/* Printable bytes holding an LF, ending in CR LF or following text: a line of text. */
static int isText(size_t endAt)
{
    if (!mayBeText(endAt))
        return 0;
    const size_t start = endAt - (FrameSize - 1);
    if (memchr(held + start, LineFeed, FrameSize - 1))
        return 1;
    if (endAt + 1 < end && held[endAt + 1] == LineFeed)
        return 1;
    return start >= begin + 2 && (printable(held[start - 2]) || held[start - 2] == LineFeed);
}

static int links(size_t endAt)
{
    return fits(endAt) && !isText(endAt);
}

static ptrdiff_t chainStart(size_t endAt)
{
    if (!fits(endAt))
        return (ptrdiff_t)(endAt + 1);
    size_t start = endAt - (FrameSize - 1);
    for (int frames = 1;; ++frames) {
        if (start == begin)
            return UNBROKEN;
        if (start < begin + FrameSize)
            return anchor == AnchorFrame ? (ptrdiff_t)start : UNBROKEN;
        if (frames >= LongestCompared)
            return UNBROKEN;
        if (!fits(start - 1))
            return (ptrdiff_t)start;
        start -= FrameSize;
    }
}

static int thirteensAsBefore(unsigned mask)
{
    return thirteens != 0 && (mask & thirteens) == thirteens;
}

static void rememberThirteens(unsigned mask)
{
    lastThirteens = mask;
    if (mask == 0) {
        if (plainRun < ThirteensForgottenAfter && ++plainRun == ThirteensForgottenAfter) {
            thirteens = 0;
            otherThirteens = 0;
        }
        return;
    }
    plainRun = 0;
    if (thirteensAsBefore(mask)) {
        otherThirteens = 0;
        return;
    }
    sharedThirteens = otherThirteens == 0 ? mask : sharedThirteens & mask;
    if (++otherThirteens == ThirteensMoveAfter) {
        thirteens = sharedThirteens;
        otherThirteens = 0;
    }
}

static int losesOnThirteens(size_t ours, size_t endAt)
{
    return thirteensAsBefore(thirteensAt(ours)) && fits(endAt) &&
           !thirteensAsBefore(thirteensAt(endAt));
}

static int thirteensElsewhere(size_t endAt)
{
    const unsigned mask = thirteensAt(endAt);
    return thirteens != 0 && mask != 0 && !thirteensAsBefore(mask);
}

/* A frame with 13s inside right after a lone CR behind the last frame taken: the CR may begin
 * a frame that gained a byte after it, so it is left out, unless it puts its 13s as before and
 * the last frame did not (then that one was read a byte early). */
static int behindAStrayCr(size_t start)
{
    if (start != begin + 1 || anchor == AnchorStreamStart || held[begin] != Cr)
        return 0;
    const unsigned mask = thirteensAt(start + FrameSize - 1);
    return mask != 0 && !(thirteensAsBefore(mask) && !thirteensAsBefore(lastThirteens));
}

static int tryLock(size_t cr)
{
    if (!fits(cr) || mayBeText(cr))
        return 0;
    if (cr + 1 < end && held[cr + 1] == Cr && !thirteensAsBefore(thirteensAt(cr)) &&
        fits(cr + 1) && thirteensAsBefore(thirteensAt(cr + 1)))
        return 0;
    const size_t newest = cr - (FrameSize - 1);
    size_t oldest = newest;
    int evidence = evidenceOf(thirteensAt(cr));
    int plain = thirteensAt(cr) == 0;
    while (oldest >= begin + FrameSize && links(oldest - 1)) {
        oldest -= FrameSize;
        evidence += evidenceOf(thirteensAt(oldest + FrameSize - 1));
        plain = plain && thirteensAt(oldest + FrameSize - 1) == 0;
    }
    const int anchored = oldest == begin && anchor != AnchorNone;
    if (!(plain && anchored && anchor == AnchorStreamStart)) {
        if (evidence < LockEvidence)
            return 0;
        const ptrdiff_t ours = chainStart(cr);
        for (size_t back = 1; back < FrameSize && cr >= begin + back; ++back) {
            const ptrdiff_t theirs = chainStart(cr - back);
            const int toldApart = theirs != UNBROKEN &&
                                  (ours == UNBROKEN || theirs >= ours + (ptrdiff_t)FrameSize);
            if (!toldApart && !losesOnThirteens(cr, cr - back))
                return 0;
        }
    }
    if (!anchored) {
        for (;;) {
            const unsigned mask = thirteensAt(oldest + FrameSize - 1);
            if (oldest == newest || __builtin_popcount(mask & ~thirteens) <= 1 ||
                mask == thirteensAt(oldest + 2 * FrameSize - 1))
                break;
            oldest += FrameSize;
        }
    }
    if (oldest < newest && behindAStrayCr(oldest))
        oldest += FrameSize;
    readyCount = (newest - oldest) / FrameSize + 1;
    for (size_t i = 0; i < readyCount; ++i)
        ready[i] = oldest + i * FrameSize;
    for (size_t i = 0; i < readyCount; ++i)
        rememberThirteens(thirteensAt(ready[i] + FrameSize - 1));
    commitTo = cr + 1;
    inStep = 1;
    return 1;
}

/* Whether the frames after the one ending at endAt confirm it (see FrameSync). */
static int confirmation(size_t endAt)
{
    int needed = __builtin_popcount(thirteensAt(endAt) & ~thirteens) > 2 ? 3 : 1;
    size_t at = endAt;
    for (int k = 1; k <= needed; ++k) {
        if (k > MostConfirming)
            return No;
        at += FrameSize;
        if (at >= end)
            return Later;
        if (held[at] != Cr)
            return No;
        if (fits(at))
            continue;
        const unsigned refused = thirteensAt(at);
        if (refused != 0 && refused != thirteens)
            ++needed;
    }
    return Yes;
}

/* Another alignment with a CR inside this frame fits and puts its 13s as before, while this
 * one does not: the line gained or lost a byte. */
static int readAcrossAShift(unsigned mask)
{
    if (thirteensAsBefore(mask))
        return 0;
    for (size_t i = 0; i + 1 < FrameSize; ++i) {
        const size_t rivalEnd = begin + i + FrameSize;
        if ((mask >> i & 1u) != 0 && fits(rivalEnd) && thirteensAsBefore(thirteensAt(rivalEnd)))
            return 1;
    }
    return 0;
}

/* The frame and the next put 13s where the stream has none, the next begins with one, and the
 * frame ending a byte after the next one puts them as before: the line gained a byte. */
static int gainedAByte(size_t endAt)
{
    const size_t nextEnd = endAt + FrameSize;
    return thirteensElsewhere(endAt) && held[nextEnd - (FrameSize - 1)] == Cr &&
           thirteensElsewhere(nextEnd) && fits(nextEnd + 1) &&
           thirteensAsBefore(thirteensAt(nextEnd + 1));
}

static int judgeInStep(void)
{
    const size_t endAt = begin + FrameSize - 1;
    if (held[endAt] != Cr)
        return Lose;
    if (mayBeText(endAt) &&
        (isText(endAt) || confirmation(endAt) != Yes || mayBeText(endAt + FrameSize)))
        return Lose;
    const unsigned mask = thirteensAt(endAt);
    const int ok = within(held + begin);
    if (mask == 0) {
        if (!ok)
            return Refuse;
        rememberThirteens(0);
        return Take;
    }
    if (!ok) {
        if (readAcrossAShift(mask))
            return LoseBefore;
        return confirmation(endAt) == Yes ? Refuse : Lose;
    }
    if (confirmation(endAt) == No)
        return LoseAfter;
    if (readAcrossAShift(mask) || gainedAByte(endAt))
        return LoseBefore;
    rememberThirteens(mask);
    return Take;
}

/* Runs the rules over the held bytes; 1 when ready[] lists frames to hand over. */
static int process(void)
{
    readyCount = 0;
    while (inStep) {
        const size_t n = end - begin;
        if (n < FrameSize)
            return 0;
        const size_t endAt = begin + FrameSize - 1;
        if (held[endAt] == Cr && (memchr(held + begin, Cr, FrameSize - 1) || mayBeText(endAt)) &&
            (n < 2 * FrameSize ||
             (n == 2 * FrameSize && within(held + begin) && thirteensElsewhere(endAt) &&
              fits(endAt + FrameSize) && held[endAt + 1] == Cr &&
              thirteensElsewhere(endAt + FrameSize)) ||
             (confirmation(endAt) == Later &&
              !(n >= 2 * FrameSize && !within(held + begin) &&
                readAcrossAShift(thirteensAt(endAt))))))
            return 0;
        const int verdict = judgeInStep();
        if (verdict == Take) {
            ready[0] = begin;
            readyCount = 1;
            commitTo = begin + FrameSize;
            return 1;
        }
        if (verdict == Refuse) {
            lastThirteens = thirteensAt(endAt);
            begin += FrameSize;
            continue;
        }
        inStep = 0;
        if (verdict == LoseAfter) {
            lastThirteens = thirteensAt(begin + FrameSize - 1);
            begin += FrameSize;
        }
        else if (verdict == LoseBefore)
            anchor = AnchorNone;
        scan = begin;
    }
    while (scan < end) {
        const size_t at = scan;
        if (held[at] == Cr && at + 1 == end && fits(at) && thirteensElsewhere(at))
            return 0; /* its verdict needs the byte after it */
        ++scan;
        if (held[at] == Cr && tryLock(at))
            return 1;
    }
    return 0;
}

static void commit(void)
{
    readyCount = 0;
    begin = commitTo;
    anchor = AnchorFrame;
    if (scan < begin)
        scan = begin;
}

static void slideIfFull(size_t n)
{
    if (end + n <= Storage)
        return;
    memmove(held, held + begin, end - begin);
    scan -= begin;
    end -= begin;
    begin = 0;
}

static void push(uint8_t byte)
{
    if (end - begin == HoldLimit) { /* the oldest byte goes */
        ++begin;
        anchor = AnchorNone;
        if (scan < begin)
            scan = begin;
    }
    slideIfFull(1);
    held[end++] = byte;
}

/* How many bytes the framer takes before it can decide something (see FrameSync). */
static size_t need(void)
{
    if (!inStep)
        return 1;
    const size_t n = end - begin;
    return n < FrameSize ? FrameSize - n : n < 2 * FrameSize ? 2 * FrameSize - n : 1;
}

static void feed(const uint8_t* bytes, size_t n, int lines)
{
    size_t at = 0;
    while (at < n) {
        if (inStep && end == begin) {
            while (n - at >= FrameSize && bytes[at + FrameSize - 1] == Cr &&
                   !memchr(bytes + at, Cr, FrameSize - 1) && !textLike(bytes + at)) {
                if (within(bytes + at)) {
                    rememberThirteens(0);
                    decode(bytes + at, 12, lines);
                } else {
                    lastThirteens = 0;
                }
                at += FrameSize;
            }
            if (at == n)
                break;
        }
        const size_t k = need();
        if (k > 1) {
            const size_t take = k < n - at ? k : n - at;
            slideIfFull(take);
            memcpy(held + end, bytes + at, take);
            end += take;
            at += take;
            if (take < k)
                break;
        } else {
            push(bytes[at++]);
        }
        while (process()) {
            for (size_t i = 0; i < readyCount; ++i)
                decode(held + ready[i], 12, lines);
            commit();
        }
    }
}

int main(int argc, char** argv)
{
    int table = 0;
    FILE* in = stdin;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--table") == 0)
            table = 1;
        else if (!(in = fopen(argv[i], "rb")))
            return perror(argv[i]), 2;
    }
    memset(cells, 0xff, sizeof cells);
    static uint8_t block[1 << 16];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        feed(block, n, !table);
    if (table) {
        room();
        PUT("RPM,Delay,Deg,Volt L,Volt H\r\n");
        for (int bin = 10; bin <= 200; ++bin) {
            if (cells[bin][0] == 0xffff)
                continue;
            room();
            putInt(bin * 100L);
            *put++ = ';';
            putInt(cells[bin][0]);
            *put++ = ';';
            putInt((int16_t)cells[bin][1]);
            *put++ = ';';
            putTenths(cells[bin][2]);
            *put++ = ';';
            putInt(cells[bin][3]);
            PUT("\r\n");
        }
    }
    fwrite(out, 1, (size_t)(put - out), stdout);
    return fflush(stdout) == 0 ? 0 : 2;
}
