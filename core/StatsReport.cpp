/*
 * Writes per-bin statistics as text in three forms: a table row, a summary line and a CSV. All
 * three look the reference up through pointOf, so a bin between two reference points is compared
 * with the interpolated value. The row and the summary judge a bin through compare and so agree on
 * what is outside; the CSV gives the bare difference without a judgement. Numbers are rounded only
 * when they become text, never before a comparison.
 */
#include "core/StatsReport.h"

#include "core/CellText.h"
#include "core/Measurement.h"

#include <cmath>

// Indexed by StatsColumn, so the order must follow that enum.
const std::array<const char*, StatsColumns> StatsHeaders = {
    "RPM", "Frames", "Mean", "Min", "Max", "\xcf\x83", "Delay uS", "Ref", "Diff"};

namespace {

// Twelve names, in the order formatStatsCsv writes its fields: ten statistics, then the reference
// and the difference.
constexpr const char* CsvHeader =
    "RPM,Frames,Advance mean,Advance min,Advance max,Advance sigma,Delay mean,Delay min,"
    "Delay max,Delay sigma,Reference,Difference";

// No reference loaded and a bin beyond the ends of the curve look the same to the callers: no
// value.
std::optional<double> pointOf(const ReferenceCurve* reference, int bin)
{
    return reference ? reference->at(bin) : std::nullopt;
}

// A whole reference as a whole number, one between two points with the decimals given.
std::string referenceText(double value, int decimals)
{
    // A run's mean of whole degrees may miss its whole number by a rounding error.
    if (std::fabs(value - std::round(value)) < 1e-9)
        return decimalText(static_cast<std::int64_t>(std::round(value)));
    // Reached only by values that are not whole: 12.5 keeps its decimals, while 12.0000000001 has
    // already been written as 12.
    return fixedText(value, decimals);
}

}  // namespace

std::string toleranceDegreesText(double tolerance)
{
    // Rounding to tenths first makes the test for whole degrees exact: 1.04 becomes 10 tenths and
    // reads "1", 1.5 becomes 15 and keeps its decimal.
    const double tenths = std::round(tolerance * 10);
    if (std::fmod(tenths, 10.0) == 0.0)
        return decimalText(static_cast<std::int64_t>(tenths / 10));
    return fixedText(tenths / 10, ToleranceDecimals);
}

Comparison compare(const BinStats& stats, double reference, double tolerance)
{
    const double difference = stats.advance.mean() - reference;
    // A tenth of a degree is no exact binary fraction: a difference equal to the tolerance in
    // its tenths must not come out a hair larger.
    constexpr double Slack = 1e-9;
    // A difference equal to the tolerance is within: with a reference of 10 and a tolerance of 1,
    // a mean of 11 passes and 11.1 does not.
    return {difference, std::fabs(difference) > tolerance + Slack};
}

StatsRow statsRowOf(int bin, const BinStats& stats, const ReferenceCurve* reference,
                    double tolerance)
{
    StatsRow row;
    auto& t = row.texts;
    t[StatsRpm] = rpmText(bin);
    const auto point = pointOf(reference, bin);
    if (point)
        t[StatsReference] = referenceText(*point, 1);
    // Comes after the reference text, so a bin without frames keeps it, and before the mean,
    // minimum and maximum, which need frames.
    if (!stats.measured())
        return row;
    t[StatsFrames] = decimalText(static_cast<std::int64_t>(stats.frames));
    t[StatsMean] = oneDecimalText(stats.advance.mean());
    t[StatsMin] = decimalText(stats.advance.min());
    t[StatsMax] = decimalText(stats.advance.max());
    t[StatsSigma] = oneDecimalText(stats.advanceDeviation());
    t[StatsDelay] = decimalText(roundHalfEven(stats.delay.mean()));
    if (point) {
        const Comparison c = compare(stats, *point, tolerance);
        // Judged on the unrounded mean: a difference of 1.04 at tolerance 1 is marked although one
        // decimal shows it as 1.0.
        row.outside = c.outside;
        t[StatsDifference] = signedOneDecimal(c.difference);
        if (c.outside)
            t[StatsDifference] += OutOfToleranceMark;
    }
    return row;
}

std::string statsSummaryText(const TableReading& reading, const ReferenceCurve* reference,
                             double tolerance)
{
    int measured = 0;
    std::uint64_t frames = 0;
    int compared = 0;
    int within = 0;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const BinStats& stats = reading.stats[bin];
        if (!stats.measured())
            continue;
        ++measured;
        frames += stats.frames;
        // Bins the reference does not reach count as measured but not as compared, so the second
        // total may be smaller than the first. Frame counts play no part here, unlike in the
        // verdict.
        if (const auto point = pointOf(reference, bin)) {
            ++compared;
            within += compare(stats, *point, tolerance).outside ? 0 : 1;
        }
    }
    std::string text = decimalText(measured) + (measured == 1 ? " bin" : " bins") + " measured, " +
                       decimalText(static_cast<std::int64_t>(frames)) +
                       (frames == 1 ? " frame" : " frames");
    if (!reference)
        return text + "; no reference";
    return text + "; " + decimalText(within) + " of " + decimalText(compared) + " within \xc2\xb1" +
           toleranceDegreesText(tolerance) + "\xc2\xb0 of the reference";
}

std::string formatStatsCsv(const TableReading& reading, const ReferenceCurve* reference)
{
    std::string csv = CsvHeader;
    csv += "\r\n";
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const BinStats& s = reading.stats[bin];
        if (!s.measured())
            continue;
        const std::string fields[] = {
            rpmText(bin),
            decimalText(static_cast<std::int64_t>(s.frames)),
            fixedText(s.advance.mean(), 3),
            decimalText(s.advance.min()),
            decimalText(s.advance.max()),
            fixedText(s.advanceDeviation(), 3),
            fixedText(s.delay.mean(), 3),
            decimalText(s.delay.min()),
            decimalText(s.delay.max()),
            fixedText(s.delayDeviation(), 3),
        };
        // Each field brings its own trailing comma, so the reference follows without another one.
        for (const std::string& field : fields) {
            csv += field;
            csv += ',';
        }
        if (const auto point = pointOf(reference, bin)) {
            csv += referenceText(*point, 3);
            csv += ',';
            csv += fixedText(s.advance.mean() - *point, 3);
        } else {
            // One comma keeps both empty columns: ten from the loop and this one separate twelve
            // fields, as in the header.
            csv += ',';
        }
        csv += "\r\n";
    }
    return csv;
}
