/* The floor for torvidane-decode: the same framing, decoding, filing and formatting written as
 * plain C with no allocation per frame, to measure the tool against. scripts/floor-bench checks
 * that both print the same bytes before it times them.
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

/* What the framer checks of every frame it takes in step: the counts a frame can have, and
 * whether its speed and voltages follow on from the frame before. */
static struct {
    unsigned period, voltLow, voltHigh;
} last, trusted;
static int lastSteady;

static int plausible(const uint8_t* f)
{
    const unsigned left = f[0] | f[1] << 8, right = f[2] | f[3] << 8;
    const unsigned delay = f[4] | f[5] << 8, period = f[6] | f[7] << 8;
    return left <= 60000 && right <= 60000 && period <= 60000 && period >= 1713 && delay < period;
}

static int like(unsigned period, unsigned voltLow, unsigned voltHigh, const uint8_t* f)
{
    const unsigned p = f[6] | f[7] << 8;
    const unsigned low = p < period ? p : period, high = p < period ? period : p;
    return low != 0 && 2 * high <= 3 * low && abs((int)f[8] - (int)voltLow) <= 10 &&
           abs((int)f[9] - (int)voltHigh) <= 2;
}

static void takeInStep(const uint8_t* f)
{
    if (!plausible(f)) {
        lastSteady = 0;
        return;
    }
    lastSteady = like(last.period, last.voltLow, last.voltHigh, f) ||
                 like(trusted.period, trusted.voltLow, trusted.voltHigh, f);
    last.period = f[6] | f[7] << 8;
    last.voltLow = f[8];
    last.voltHigh = f[9];
    if (lastSteady)
        trusted = last;
}
static char out[1 << 16];
static char* at = out; /* the next free byte of out */

/* Makes room for one line: no line is longer than 80 bytes. */
static void room(void)
{
    if (at + 80 > out + sizeof out) {
        fwrite(out, 1, (size_t)(at - out), stdout);
        at = out;
    }
}

#define PUT(literal) (memcpy(at, literal, sizeof literal - 1), at += sizeof literal - 1)

static void putInt(long value)
{
    unsigned long magnitude = (unsigned long)value;
    if (value < 0) {
        *at++ = '-';
        magnitude = 0UL - magnitude;
    }
    int digits = 1;
    for (unsigned long rest = magnitude; rest >= 10; rest /= 10)
        ++digits;
    at += digits;
    char* d = at;
    do
        *--d = (char)('0' + magnitude % 10);
    while (magnitude /= 10);
}

static void putTenths(unsigned tenths)
{
    putInt(tenths / 10);
    if (tenths % 10) {
        *at++ = '.';
        *at++ = (char)('0' + tenths % 10);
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
    /* The framing: in step, the frame that ends 11 bytes after the last one is taken when its
     * last byte is a CR and it holds no other; otherwise the search goes on from the last CR,
     * and a chunk of exactly 11 bytes between two CRs (the stream's start counts as one) puts
     * it in step again. On a stream whose frames hold no data byte 13 this is what the
     * program's framer does; frames with 13s inside and damaged streams it leaves to the
     * program (scripts/floor-bench compares the two on clean streams). */
    static uint8_t work[FrameSize + (1 << 16)];
    size_t carry = 0, n;
    long sinceCr = 0; /* searching: bytes since the last CR */
    int inStep = 0;
    while ((n = fread(work + carry, 1, sizeof work - FrameSize, in)) > 0) {
        const size_t end = carry + n;
        size_t i = 0;
        while (i < end) {
            if (inStep) {
                if (end - i < FrameSize)
                    break;
                const uint8_t* f = work + i;
                if (f[FrameSize - 1] == Cr && !memchr(f, Cr, FrameSize - 1)) {
                    takeInStep(f);
                    decode(f, 12, !table);
                    i += FrameSize;
                    continue;
                }
                inStep = 0;
                sinceCr = 0;
            }
            const uint8_t* cr = memchr(work + i, Cr, end - i);
            if (!cr) {
                sinceCr += (long)(end - i);
                i = end;
                break;
            }
            const size_t crAt = (size_t)(cr - work);
            sinceCr += (long)(crAt - i);
            if (sinceCr == FrameSize - 1) {
                takeInStep(work + crAt + 1 - FrameSize);
                decode(work + crAt + 1 - FrameSize, 12, !table);
                inStep = 1;
            }
            sinceCr = 0;
            i = crAt + 1;
        }
        /* Keep the start of an unfinished frame, or the bytes a chunk may still need. */
        size_t keep = end - i;
        if (!inStep)
            keep = sinceCr < FrameSize - 1 ? (size_t)sinceCr : FrameSize - 1;
        memmove(work, work + end - keep, keep);
        carry = keep;
    }
    if (table) {
        room();
        PUT("RPM,Delay,Deg,Volt L,Volt H\r\n");
        for (int bin = 10; bin <= 200; ++bin) {
            if (cells[bin][0] == 0xffff)
                continue;
            room();
            putInt(bin * 100L);
            *at++ = ';';
            putInt(cells[bin][0]);
            *at++ = ';';
            putInt((int16_t)cells[bin][1]);
            *at++ = ';';
            putTenths(cells[bin][2]);
            *at++ = ';';
            putInt(cells[bin][3]);
            PUT("\r\n");
        }
    }
    fwrite(out, 1, (size_t)(at - out), stdout);
    return fflush(stdout) == 0 ? 0 : 2;
}
