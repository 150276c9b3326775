// Where a bin and an advance lie on an advance-against-RPM plot: the range a plot shows, the
// mapping of that range onto a rectangle, and the measured curve cut into runs of neighbouring
// bins, in plain numbers, so that every painter and the bench view's marker agree on a point.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"

#include <vector>

struct PlotPoint {
    double x = 0;
    double y = 0;
};

struct PlotRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Bins from left to right edge, degrees from bottom to top edge.
struct CurveRange {
    int firstBin = FirstShownBin;
    int lastBin = LastShownBin;
    int minAdvance = 0;
    int maxAdvance = 40;

    bool operator==(const CurveRange&) const = default;
};

// Every bin the decoder files: 1000 to 25000 rpm.
constexpr CurveRange FullRange{FirstFiledBin, LastFiledBin, 0, 40};
constexpr int RangeBinStep = 10;     // the range's ends lie on whole thousands of rpm
constexpr int RangeAdvanceStep = 5;  // and on multiples of five degrees
constexpr int MinRangeBins = 20;
constexpr int MinRangeDegrees = 10;
// The advances a frame within the hard limits gives (its spark before the next sensor pulse,
// so less than a revolution after a sensor position of at most 255 degrees): a range holds no
// more, whatever a reference file says.
constexpr int LowestAdvance = -360;
constexpr int HighestAdvance = 255;

// The smallest range on those steps that holds every measured bin 10 to 250, every reference
// point with its tolerance band and, when given (>= 0), the bin extraBin at extraAdvance,
// with at least MinRangeBins and MinRangeDegrees of span; 1000 to 20000 rpm and 0 to 40
// degrees when there is nothing to hold. 0 degrees always lies in the range, and nothing
// beyond LowestAdvance to HighestAdvance does.
CurveRange fitRange(const TableReading& reading, const ReferenceCurve* reference, double tolerance,
                    int extraBin = -1, int extraAdvance = 0);

// x grows from rect's left edge (range.firstBin) to its right edge (range.lastBin); y from its
// bottom edge (range.minAdvance) to its top edge (range.maxAdvance). Values outside the range
// lie outside the rectangle.
PlotPoint plotPoint(const CurveRange& range, const PlotRect& rect, double bin, double advance);
// The bin whose x lies nearest x, clamped to the range.
int binAt(const CurveRange& range, const PlotRect& rect, double x);
// The advance at height y.
double advanceAt(const CurveRange& range, const PlotRect& rect, double y);

// One measured bin on the curve: its mean advance (the last frame's cell where the bin has no
// statistics), and whether that lies outside the tolerance around the reference point.
struct CurvePoint {
    int bin = 0;
    double advance = 0;
    bool outside = false;

    bool operator==(const CurvePoint&) const = default;
};

// The measured bins from firstBin to lastBin in runs of neighbouring bins: a bin without data
// ends a run, so a curve drawn run by run never joins points across a gap.
std::vector<std::vector<CurvePoint>> curveRuns(const TableReading& reading,
                                               const ReferenceCurve* reference, double tolerance,
                                               int firstBin = FirstFiledBin,
                                               int lastBin = LastFiledBin);
