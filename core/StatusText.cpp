/*
 * Builds the status line directly in a character buffer. writeStatusLine composes it through
 * LineWriter, which carries the write position from piece to piece; formatStatusLine runs it on a
 * StatusText's own array, and StatusLine copies that result into a string.
 */
#include "core/StatusText.h"

#include "core/CellText.h"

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
        // N counts the literal's terminating null, which is not copied.
        std::memcpy(m_at, literal, N - 1);
        m_at += N - 1;
    }
    // 11 characters hold the longest value, "-2147483648".
    void number(std::int32_t value) { m_at = std::to_chars(m_at, m_at + 11, value).ptr; }
    // Tenths of a volt as the grid writes them: 125 -> "12.5", 120 -> "12".
    void tenths(std::uint8_t value) { m_at = writeTenths(m_at, value); }
    char* end() const { return m_at; }

private:
    char* m_at;
};

}  // namespace

StatusText formatStatusLine(const Measurement& m)
{
    StatusText line;
    // The distance written becomes the size view() reports, as the array has no terminator.
    line.m_size =
        static_cast<std::size_t>(writeStatusLine(m, line.m_chars.data()) - line.m_chars.data());
    return line;
}

char* writeStatusLine(const Measurement& m, char* at)
{
    LineWriter out(at);
    // With Polarity::None the line starts at "RPM = ".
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
