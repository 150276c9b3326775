#include "FrameDecoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

std::int32_t roundHalfEven(double value)
{
    // Without branches: which way a value rounds follows no pattern from frame to frame, so a
    // branch here would be mispredicted about every other frame.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    // The result is a 32-bit integer, so the whole part fits a 64-bit one.
    const bool odd = (static_cast<std::int64_t>(floor) & 1) != 0;
    const bool up = (fraction > 0.5) | ((fraction == 0.5) & odd);
    return static_cast<std::int32_t>(floor + (up ? 1.0 : 0.0));
}

std::int32_t delayMicroseconds(std::uint16_t delayCount)
{
    const std::int32_t scaled = std::int32_t{delayCount} * DelayNumerator;
    std::int32_t quotient = scaled / DelayDenominator;
    const std::int32_t twiceRemainder = 2 * (scaled % DelayDenominator);
    const bool up = (twiceRemainder > DelayDenominator) |
                    ((twiceRemainder == DelayDenominator) & (quotient % 2 != 0));
    return quotient + (up ? 1 : 0);
}

std::optional<Measurement> measure(const SensorFrame& frame, std::uint8_t sensorPos)
{
    std::uint16_t left = frame.LeftCount;
    std::uint16_t right = frame.RightCount;
    std::uint16_t delay = frame.DelayCount;
    std::uint16_t period = frame.PeriodCount;
    if (left > CountLimit || right > CountLimit || delay > CountLimit || period > CountLimit)
        left = right = delay = period = 0;
    if (period == 0)
        return std::nullopt;

    Measurement m;
    m.rpm = ((1000000 / std::int32_t{period}) * SpeedConstant / 100) * 100;
    m.rpmBin = m.rpm / 100;
    m.delayUs = delayMicroseconds(delay);

    // Three steps, each held as a double: the order decides results that lie at a half.
    const double countsPerDegree = period / 360.0;
    const double delayDegrees = delay / countsPerDegree;
    const double advance = sensorPos - delayDegrees;
    m.advance = roundHalfEven(advance);

    m.voltLow = frame.VoltLow;
    m.voltHigh = frame.VoltHigh;
    if (left < right)
        m.polarity = Polarity::Positive;
    else if (left > right)
        m.polarity = Polarity::Negative;
    return m;
}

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
    LineWriter out(line.m_chars.data());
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
    line.m_size = static_cast<std::size_t>(out.end() - line.m_chars.data());
    return line;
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

void decodeFrames(const DecodeTarget& target, std::span<const FrameRecord> frames)
{
    constexpr std::size_t Batch = 256;
    std::array<Measurement, Batch> measured;
    std::array<AdvanceTable::Filing, Batch> filings;
    const std::uint8_t sensorPos = target.sensorPos.load();
    while (!frames.empty()) {
        const auto part = frames.first(std::min(frames.size(), Batch));
        frames = frames.subspan(part.size());
        std::size_t accepted = 0;
        std::size_t filed = 0;
        for (const FrameRecord& frame : part) {
            const auto m = measure(parseFrame(frame), sensorPos);
            if (!m)
                continue;
            measured[accepted++] = *m;
            if (m->rpmBin >= FirstFiledBin && m->rpmBin <= LastFiledBin)
                filings[filed++] = {m->rpmBin, m->delayUs, m->advance, m->voltLow, m->voltHigh};
        }
        if (accepted == 0)
            continue;
        if (target.missedTicks.load(std::memory_order_relaxed) != 0)
            target.missedTicks.store(0);
        target.table.fileBins(std::span(filings.data(), filed));
        if (target.statusSink) {
            for (std::size_t i = 0; i < accepted; ++i)
                target.statusSink(formatStatusLine(measured[i]).view());
        }
    }
}
