/* The floor for torvidane-decode: the same framing (the framer's rules, data bytes 13 and the
 * search out of step included), decoding, filing and formatting written as plain C with no
 * allocation per frame, to measure the tool against. scripts/floor-bench checks that both print
 * the same bytes, on streams with data bytes 13 too, before it times them.
 *
 *   decode_floor [--table] [FILE]      (sensor position 12; standard input without FILE)
 */
#include <math.h>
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

/* The framing: the framer's rules, in plain C. In step, the frame that ends 11 bytes after the
 * last one is taken at its CR: at once when it holds no other CR, and with one or two 13s
 * inside if it is plausible and alike the last frame. Otherwise the framer looks again, one
 * byte at a time, through the bytes held since the last frame it took, and locks on a chunk
 * the plain rule accepts, on the old alignment once a good frame follows, or on a chain of
 * CRs 11 apart that beats every other alignment; it then hands over the chain's held frames.
 * In step with nothing held, frames are judged where they lie in the read buffer. */
enum {
    HoldLimit = 2048,
    Storage = 2 * HoldLimit,
    LowestFiledPeriod = 1713,
    MostInnerCrs = 2,
    RivalFrames = 8,
    LockFrames = 3,
    LeadFrames = 8,
};
enum { AnchorNone, AnchorStreamStart, AnchorFrame };

struct Reading {
    unsigned period, voltLow, voltHigh;
};

static uint8_t held[Storage]; /* held bytes are held[begin, end) */
static size_t begin, end, scan, oldNext, commitTo, readyCount;
static size_t ready[HoldLimit / FrameSize + 1];
static int inStep, anchor = AnchorStreamStart, lastSteady, oldIntact;
static struct Reading last, trusted;

static inline unsigned word(const uint8_t* f, int at)
{
    return f[at] | f[at + 1] << 8;
}

static inline int innerCrs(const uint8_t* f)
{
    int n = 0;
    for (int i = 0; i < FrameSize - 1; ++i)
        n += f[i] == Cr;
    return n;
}

static inline int plausible(const uint8_t* f)
{
    const unsigned period = word(f, 6);
    return word(f, 0) <= 60000 && word(f, 2) <= 60000 && period <= 60000 &&
           period >= LowestFiledPeriod && word(f, 4) < period;
}

static inline int steady(unsigned a, unsigned b)
{
    const unsigned low = a < b ? a : b, high = a < b ? b : a;
    return low != 0 && 2 * high <= 3 * low;
}

static inline int sameVoltages(const uint8_t* f, unsigned voltLow, unsigned voltHigh)
{
    return abs((int)f[8] - (int)voltLow) <= 10 && abs((int)f[9] - (int)voltHigh) <= 2;
}

static int fits(int mine, int theirs, int tolerance)
{
    return mine == Cr || abs(mine - theirs) <= tolerance;
}

static int voltagesFit(const uint8_t* f, const uint8_t* later)
{
    return fits(f[8], later[8], 10) && fits(f[9], later[9], 2);
}

static int alike(const uint8_t* earlier, const uint8_t* later)
{
    return steady(word(earlier, 6), word(later, 6)) && sameVoltages(later, earlier[8], earlier[9]);
}

static inline int like(const struct Reading* r, const uint8_t* f)
{
    return steady(r->period, word(f, 6)) && sameVoltages(f, r->voltLow, r->voltHigh);
}

static inline void remember(const uint8_t* f, int steadyNow)
{
    last.period = word(f, 6);
    last.voltLow = f[8];
    last.voltHigh = f[9];
    lastSteady = steadyNow;
    if (steadyNow)
        trusted = last;
}

static inline int takeInStep(const uint8_t* f)
{
    if (f[FrameSize - 1] != Cr)
        return 0;
    const int crs = memchr(f, Cr, FrameSize - 1) ? innerCrs(f) : 0;
    if (crs == 0) {
        if (plausible(f))
            remember(f, like(&last, f) || like(&trusted, f));
        else
            lastSteady = 0;
        return 1;
    }
    const int newCrBeforeLast = f[FrameSize - 2] == Cr && last.voltHigh != Cr;
    if (crs > MostInnerCrs || newCrBeforeLast || !plausible(f) || !lastSteady || !like(&last, f))
        return 0;
    remember(f, 1);
    return 1;
}

static int boundaryBefore(size_t start)
{
    if (start == begin)
        return anchor != AnchorNone;
    return start > begin && held[start - 1] == Cr;
}

static int rivalAlive(size_t cr, size_t since)
{
    if (cr < begin + FrameSize - 1 || held[cr] != Cr)
        return 0;
    size_t start = cr - (FrameSize - 1), frames = 0;
    const uint8_t* later = NULL;
    while (frames < RivalFrames && start >= since && boundaryBefore(start)) {
        const uint8_t* f = held + start;
        if (!plausible(f) || (later && !alike(f, later)))
            return 0;
        later = f;
        ++frames;
        if (start < begin + FrameSize)
            break;
        start -= FrameSize;
    }
    return frames > 0;
}

/* How many frames the chain of CRs 11 apart ending with the frame at newest holds. */
static size_t chainLength(size_t newest, size_t limit)
{
    size_t n = 1;
    while (n < limit && newest - (n - 1) * FrameSize >= begin + FrameSize &&
           boundaryBefore(newest - n * FrameSize))
        ++n;
    return n;
}

static int tryLock(size_t cr)
{
    if (cr < begin + FrameSize - 1)
        return 0;
    const size_t newest = cr - (FrameSize - 1);
    if (!boundaryBefore(newest))
        return 0;
#define FRAME(i) (held + newest - (size_t)(i)*FrameSize)
    size_t verified = 1;
    if (innerCrs(FRAME(0)) != 0) {
        const int oldLeads =
            anchor == AnchorFrame && lastSteady && oldIntact && cr < begin + LeadFrames * FrameSize;
        if (oldLeads && (cr - (begin + FrameSize - 1)) % FrameSize != 0)
            return 0;
        const size_t n = chainLength(newest, LockFrames);
        if (n < (oldLeads ? 2u : (size_t)LockFrames))
            return 0;
        for (size_t i = 0; i < n; ++i) {
            if (innerCrs(FRAME(i)) > MostInnerCrs || !plausible(FRAME(i)))
                return 0;
            if (i > 0 && !alike(FRAME(i), FRAME(i - 1)))
                return 0;
        }
        if (oldLeads && !like(&last, FRAME(n - 1)))
            return 0;
        if (!oldLeads) {
            size_t run = n;
            const size_t longest = chainLength(newest, RivalFrames);
            while (run < longest && innerCrs(FRAME(run)) <= MostInnerCrs && plausible(FRAME(run)) &&
                   alike(FRAME(run), FRAME(run - 1)))
                ++run;
            for (size_t back = 1; back < FrameSize; ++back)
                if (rivalAlive(cr - back, newest - (run - 1) * FrameSize))
                    return 0;
        }
        verified = n;
    }
    /* Locked: the chain's older frames go too, as far back as they pass. */
    const size_t length = chainLength(newest, sizeof ready / sizeof *ready);
    const int continues = newest - (length - 1) * FrameSize == begin && anchor == AnchorFrame &&
                          lastSteady && length <= LeadFrames;
    size_t oldest = verified - 1;
    for (size_t i = verified; i < length; ++i) {
        const uint8_t *f = FRAME(i), *later = FRAME(i - 1);
        const int crs = innerCrs(f);
        const int likely = plausible(f) && steady(word(f, 6), word(later, 6));
        int ok = crs == 0;
        if (continues && crs <= MostInnerCrs)
            ok = ok || (plausible(f) && (likely || voltagesFit(f, later) ||
                                         sameVoltages(f, last.voltLow, last.voltHigh)));
        else if (continues)
            ok = ok || (likely && voltagesFit(f, later));
        else
            ok = ok || (crs <= MostInnerCrs && likely && voltagesFit(f, later) && f[0] != Cr);
        if (!ok)
            break;
        oldest = i;
    }
    readyCount = oldest + 1;
    for (size_t i = 0; i < readyCount; ++i)
        ready[i] = newest - (oldest - i) * FrameSize;
    commitTo = cr + 1;
    if (plausible(FRAME(0))) {
        const int follows = oldest >= 1 ? plausible(FRAME(1)) && alike(FRAME(1), FRAME(0))
                                        : continues && like(&last, FRAME(0));
        remember(FRAME(0), follows || like(&trusted, FRAME(0)));
    } else {
        lastSteady = 0;
    }
#undef FRAME
    inStep = 1;
    return 1;
}

/* Runs the rules over the held bytes; 1 when ready[] lists frames to hand over. */
static int process(void)
{
    readyCount = 0;
    if (inStep) {
        if (end - begin < FrameSize)
            return 0;
        if (takeInStep(held + begin)) {
            ready[0] = begin;
            readyCount = 1;
            commitTo = begin + FrameSize;
            return 1;
        }
        inStep = 0;
        scan = begin;
        oldIntact = 1;
        oldNext = begin + FrameSize - 1;
    }
    while (scan < end) {
        const size_t at = scan++;
        if (at == oldNext) {
            if (held[at] == Cr)
                oldNext += FrameSize;
            else
                oldIntact = 0;
        }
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
    oldNext = oldNext >= begin ? oldNext - begin : 0;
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

static void feed(const uint8_t* bytes, size_t n, int lines)
{
    size_t at = 0;
    while (at < n) {
        if (inStep && end == begin) {
            while (n - at >= FrameSize && takeInStep(bytes + at)) {
                decode(bytes + at, 12, lines);
                at += FrameSize;
            }
            if (at == n)
                break;
        }
        if (inStep && end - begin < FrameSize) {
            size_t k = FrameSize - (end - begin);
            k = k < n - at ? k : n - at;
            slideIfFull(k);
            memcpy(held + end, bytes + at, k);
            end += k;
            at += k;
            if (end - begin < FrameSize)
                break;
        } else {
            push(bytes[at++]);
            if (inStep && end - begin < FrameSize)
                continue;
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
