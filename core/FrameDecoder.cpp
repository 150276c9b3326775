#include "core/FrameDecoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Appends to a fixed buffer that is long enough for every line by construction.
class LineWriter {
public:
    explicit LineWriter(char* at) : m_at(at) {}
    template <std::size_t N>
    void text(const char (&literal)[N])
    {
        std::memcpy(m_at, literal, N - 1);
        m_at += N - 1;
    }
    void number(std::int32_t value) { m_at = std::to_chars(m_at, m_at + 11, value).ptr; }
    // Tenths of a volt as tenthsText writes them: 125 -> "12.5", 120 -> "12".
    void tenths(std::uint8_t value)
    {
        number(value / 10);
        if (value % 10 != 0) {
            *m_at++ = '.';
            *m_at++ = static_cast<char>('0' + value % 10);
        }
    }
    char* end() const { return m_at; }

private:
    char* m_at;
};

}  // namespace

StatusText formatStatusLine(const Measurement& m)
{
    StatusText line;
    line.m_size =
        static_cast<std::size_t>(writeStatusLine(m, line.m_chars.data()) - line.m_chars.data());
    return line;
}

char* writeStatusLine(const Measurement& m, char* at)
{
    LineWriter out(at);
    if (m.polarity == Polarity::Positive)
        out.text("POSITIVE, ");
    else if (m.polarity == Polarity::Negative)
        out.text("NEGATIVE, ");
    out.text("RPM = ");
    out.number(m.rpm);
    out.text(", ");
    out.number(m.delayUs);
    out.text("uS, ");
    out.number(m.advance);
    out.text("deg, L");
    out.tenths(m.voltLow);
    out.text("v, H");
    out.number(m.voltHigh);
    out.text("v");
    return out.end();
}

std::string StatusLine(const Measurement& m)
{
    return std::string(formatStatusLine(m).view());
}

void DecodeFrame(const DecodeTarget& target, std::span<const std::uint8_t, FrameSize> chunk)
{
    const auto measured = measure(parseFrame(chunk), target.sensorPos.load());
    if (!measured)
        return;
    const Measurement& m = *measured;
    // Written only when not 0 already: while frames stream the count is 0 between two ticks,
    // so most frames skip the locked write. A count that reads 0 is the same as a zeroing
    // just before a tick that then comes, which the watchdog allows; a count above 0 is
    // zeroed as always, so no tick's increment outlives the frame that follows it.
    if (target.missedTicks.load(std::memory_order_relaxed) != 0)
        target.missedTicks.store(0);
    if (m.rpmBin >= FirstFiledBin && m.rpmBin <= LastFiledBin)
        target.table.FileBin(m.rpmBin, m.delayUs, m.advance, m.voltLow, m.voltHigh);
    if (target.statusSink)
        target.statusSink(formatStatusLine(m).view());
}
