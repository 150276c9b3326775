/*
 * One pass counts the covered bins and finds the lowest and highest measured ones; a second lists
 * the bins between them that are still short of frames.
 */
#include "core/BinCoverage.h"

#include "core/CellText.h"

Coverage coverageOf(const TableReading& reading, int need)
{
    Coverage coverage;
    int low = -1;
    int high = -1;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const std::uint64_t frames = reading.stats[bin].frames;
        if (isCovered(frames, need))
            ++coverage.covered;
        if (frames > 0) {
            low = low < 0 ? bin : low;
            high = bin;
        }
    }
    // With nothing measured, low stays -1, and testing it first keeps the loop from reading
    // stats[-1].
    for (int bin = low; low >= 0 && bin <= high; ++bin) {
        if (!isCovered(reading.stats[bin].frames, need))
            coverage.wanted.push_back(bin);
    }
    return coverage;
}

std::string coverageText(const Coverage& coverage, int need)
{
    return decimalText(coverage.covered) + " of " + decimalText(coverage.bins) + " bins have " +
           decimalText(need) + (need == 1 ? " frame" : " frames");
}
