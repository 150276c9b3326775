/*
 * Chooses the axis range for an advance curve, maps between that range and a drawing rectangle,
 * and splits the table's curve into drawable runs. The range from fitRange feeds plotPoint and its
 * inverses binAt and advanceAt, so all three must get the same range and rectangle to agree.
 * Nothing is kept between calls.
 */
#include "core/PlotScale.h"

#include "core/StatsReport.h"

#include <algorithm>
#include <cmath>

namespace {

int floorTo(double value, int step)
{
    // floor, unlike integer division, also rounds negatives down: -7 with step 5 gives -10, not
    // -5.
    return static_cast<int>(std::floor(value / step)) * step;
}

int ceilTo(double value, int step)
{
    return static_cast<int>(std::ceil(value / step)) * step;
}

double advanceOf(const TableReading& reading, int bin)
{
    const BinStats& stats = reading.stats[bin];
    return stats.measured() ? stats.advance.mean() : reading.cells[bin].advance;
}

}  // namespace

CurveRange fitRange(const TableReading& reading, const ReferenceCurve* reference, double tolerance,
                    int extraBin, int extraAdvance)
{
    // An inverted range marks "nothing held yet"; the first hold sets both ends. The advances
    // start at 0, so the zero line is always in range.
    int lowBin = TableBins;
    int highBin = -1;
    double lowAdvance = 0;
    double highAdvance = 0;
    const auto hold = [&](int bin, double low, double high) {
        lowBin = std::min(lowBin, bin);
        highBin = std::max(highBin, bin);
        lowAdvance = std::clamp(std::min(lowAdvance, low), double(LowestAdvance), 0.0);
        highAdvance = std::clamp(std::max(highAdvance, high), 0.0, double(HighestAdvance));
    };
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (reading.cells[bin].filled()) {
            const double advance = advanceOf(reading, bin);
            hold(bin, advance, advance);
        }
        if (reference && reference->advance[bin])
            hold(bin, *reference->advance[bin] - tolerance, *reference->advance[bin] + tolerance);
    }
    // An extra bin outside the filed bins is ignored, and its advance with it.
    if (extraBin >= FirstFiledBin && extraBin <= LastFiledBin)
        hold(extraBin, extraAdvance, extraAdvance);
    if (highBin < 0)
        return CurveRange{};
    CurveRange range;
    range.firstBin = std::max(FirstFiledBin, floorTo(lowBin, RangeBinStep));
    range.lastBin = std::min(LastFiledBin, ceilTo(highBin, RangeBinStep));
    // A narrow range grows upwards first; if LastFiledBin cuts that short, the first bin moves
    // down to keep the width at MinRangeBins.
    if (range.lastBin - range.firstBin < MinRangeBins) {
        range.lastBin = std::min(LastFiledBin, range.firstBin + MinRangeBins);
        range.firstBin = range.lastBin - MinRangeBins;
    }
    range.minAdvance = floorTo(lowAdvance, RangeAdvanceStep);
    range.maxAdvance = ceilTo(highAdvance, RangeAdvanceStep);
    // A point exactly on the top edge would sit on the frame: one step of room above it.
    if (range.maxAdvance == highAdvance)
        range.maxAdvance += RangeAdvanceStep;
    range.maxAdvance = std::max(range.maxAdvance, range.minAdvance + MinRangeDegrees);
    return range;
}

PlotPoint plotPoint(const CurveRange& range, const PlotRect& rect, double bin, double advance)
{
    const double bins = range.lastBin - range.firstBin;
    const double degrees = range.maxAdvance - range.minAdvance;
    // Screen y grows downwards, so the lowest advance lies on the bottom edge. With advances -10
    // to 40 and a rectangle at top 0, height 100, advance 15 lands at y 50.
    return {rect.left + (bin - range.firstBin) * rect.width / bins,
            rect.top + rect.height - (advance - range.minAdvance) * rect.height / degrees};
}

int binAt(const CurveRange& range, const PlotRect& rect, double x)
{
    const double bins = range.lastBin - range.firstBin;
    const double bin = range.firstBin + (x - rect.left) * bins / rect.width;
    // An x outside the rectangle gives the nearest end bin, whereas advanceAt extrapolates.
    return std::clamp(static_cast<int>(std::lround(bin)), range.firstBin, range.lastBin);
}

double advanceAt(const CurveRange& range, const PlotRect& rect, double y)
{
    const double degrees = range.maxAdvance - range.minAdvance;
    return range.minAdvance + (rect.top + rect.height - y) * degrees / rect.height;
}

std::vector<std::vector<CurvePoint>> curveRuns(const TableReading& reading,
                                               const ReferenceCurve* reference, double tolerance,
                                               int firstBin, int lastBin)
{
    std::vector<std::vector<CurvePoint>> runs;
    bool inRun = false;
    for (int bin = std::max(firstBin, 0); bin <= std::min(lastBin, TableBins - 1); ++bin) {
        // An unfilled cell ends the run, so no line is drawn across the gap; the next filled bin
        // starts a new one.
        if (!reading.cells[bin].filled()) {
            inRun = false;
            continue;
        }
        CurvePoint point{bin, advanceOf(reading, bin), false};
        const BinStats& stats = reading.stats[bin];
        // Without a reference value or measured statistics for the bin, the point stays marked as
        // not outside.
        if (const auto at = reference ? reference->at(bin) : std::nullopt; at && stats.measured())
            point.outside = compare(stats, *at, tolerance).outside;
        if (!inRun)
            runs.emplace_back();
        runs.back().push_back(point);
        inRun = true;
    }
    return runs;
}
