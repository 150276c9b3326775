/* The floor for torvidane-decode: the same framing, decoding, filing and formatting written as
 * plain C with no allocation per frame, to measure the tool against. scripts/floor-bench checks
 * that both print the same bytes before it times them.
 *
 *   decode_floor [--table] [FILE]      (sensor position 12; standard input without FILE)
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { FrameSize = 11, Cr = 13, MaxChunk = 255, QueueLimit = 4096, Bins = 251 };

static uint16_t cells[Bins][4];
static char out[1 << 16];
static size_t used;

static void put(const char* text, size_t n)
{
    if (used + n > sizeof out) {
        fwrite(out, 1, used, stdout);
        used = 0;
    }
    memcpy(out + used, text, n);
    used += n;
}

static void putInt(long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    do
        *--at = (char)('0' + magnitude % 10);
    while (magnitude /= 10);
    if (value < 0)
        *--at = '-';
    put(at, (size_t)(end - at));
}

static void putTenths(unsigned tenths)
{
    putInt(tenths / 10);
    if (tenths % 10) {
        const char fraction[2] = {'.', (char)('0' + tenths % 10)};
        put(fraction, 2);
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
    }
    if (!lines)
        return;
    if (left != right)
        put(left < right ? "POSITIVE, " : "NEGATIVE, ", 10);
    put("RPM = ", 6);
    putInt(rpm);
    put(", ", 2);
    putInt(delayUs);
    put("uS, ", 4);
    putInt(advance);
    put("deg, L", 6);
    putTenths(f[8]);
    put("v, H", 4);
    putInt(f[9]);
    put("v\n", 2);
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
    /* The framing rule: at every CR the queue's front, at most 255 bytes, is one chunk; a
     * chunk of exactly 11 is a frame, and then it is the 11 newest bytes. */
    static uint8_t block[1 << 16];
    uint8_t last[FrameSize];
    size_t queued = 0, n;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            if (queued < QueueLimit)
                ++queued;
            if (block[i] != Cr)
                continue;
            if (queued == FrameSize) {
                if (i + 1 >= FrameSize) {
                    decode(block + i + 1 - FrameSize, 12, !table);
                } else {
                    /* The frame began in the previous block. */
                    uint8_t frame[FrameSize];
                    memcpy(frame, last + i + 1, FrameSize - (i + 1));
                    memcpy(frame + FrameSize - (i + 1), block, i + 1);
                    decode(frame, 12, !table);
                }
            }
            queued -= queued < MaxChunk ? queued : MaxChunk;
        }
        if (n >= FrameSize)
            memcpy(last, block + n - FrameSize, FrameSize);
        else {
            memmove(last, last + n, FrameSize - n);
            memcpy(last + FrameSize - n, block, n);
        }
    }
    if (table) {
        put("RPM,Delay,Deg,Volt L,Volt H\r\n", 29);
        for (int bin = 10; bin <= 200; ++bin) {
            if (cells[bin][0] == 0xffff)
                continue;
            putInt(bin * 100L);
            put(";", 1);
            putInt(cells[bin][0]);
            put(";", 1);
            putInt((int16_t)cells[bin][1]);
            put(";", 1);
            putTenths(cells[bin][2]);
            put(";", 1);
            putInt(cells[bin][3]);
            put("\r\n", 2);
        }
    }
    fwrite(out, 1, used, stdout);
    return fflush(stdout) == 0 ? 0 : 2;
}
