/*
 * Builds CSV text for measurements and works out a frame's time from its position in the byte
 * stream, not from a clock.
 */
#include "core/FramesCsv.h"

#include "core/CellText.h"
#include "core/SensorFrame.h"

#include <algorithm>
#include <charconv>

double lineTimeOfFrame(std::uint64_t framesBefore, std::uint64_t bytesSkipped)
{
    // With 2 frames before and 11 bytes skipped, start is 33 and the time 0.03438 s.
    const std::uint64_t start = framesBefore * FrameSize + bytesSkipped;
    return static_cast<double>(start) * LineSecondsPerFrame / FrameSize;
}

std::string framesCsvHeader()
{
    return std::string(FramesCsvHeader) + "\r\n";
}

void appendFramesCsvRow(std::string& csv, double seconds, const Measurement& m)
{
    char time[32];
    // to_chars ignores the locale, so the decimal mark stays a point; negative times become 0.000.
    const auto written = std::to_chars(time, time + sizeof time, std::max(0.0, seconds),
                                       std::chars_format::fixed, 3);
    csv.append(time, written.ptr);
    csv += ',';
    csv += decimalText(m.rpm);
    csv += ',';
    csv += decimalText(m.delayUs);
    csv += ',';
    csv += decimalText(m.advance);
    csv += ',';
    csv += tenthsText(m.voltLow);
    csv += ',';
    csv += decimalText(m.voltHigh);
    csv += ',';
    if (m.polarity == Polarity::Positive)
        csv += "positive";
    else if (m.polarity == Polarity::Negative)
        csv += "negative";
    csv += "\r\n";
}
