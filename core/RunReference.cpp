/*
 * Copies each measured bin's mean and deviation into a curve; unmeasured bins stay without a
 * point, so ReferenceCurve::at interpolates across them.
 */
#include "core/RunReference.h"

ReferenceCurve referenceOfRun(const TableReading& reading)
{
    ReferenceCurve curve;
    curve.fromRun = true;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const BinStats& stats = reading.stats[bin];
        if (!stats.measured())
            continue;
        curve.advance[bin] = stats.advance.mean();
        curve.spread[bin] = stats.advanceDeviation();
    }
    return curve;
}
