// Bin coverage: how many frames a bin needs before its mean counts, and which bins of a sweep
// have that many. A bin with fewer is drawn hollow and left out of the verdict.
#pragma once

#include "core/AdvanceTable.h"

#include <string>
#include <vector>

constexpr int DefaultBinFrames = 10;
constexpr int MinBinFrames = 1;
constexpr int MaxBinFrames = 10000;

// Whether a bin with frames frames counts, with need frames needed.
constexpr bool isCovered(std::uint64_t frames, int need)
{
    return frames > 0 && frames >= static_cast<std::uint64_t>(need < 1 ? 1 : need);
}

struct Coverage {
    int covered = 0;  // bins 10 to 200 with at least the frames needed
    int bins = LastShownBin - FirstShownBin + 1;
    // Bins still wanted: from the lowest to the highest measured bin, those with fewer frames
    // than needed (empty ones included), ascending. The sweep's holes, not the speeds the
    // engine never reached.
    std::vector<int> wanted;

    bool operator==(const Coverage&) const = default;
};

Coverage coverageOf(const TableReading& reading, int need);

// "112 of 191 bins have 10 frames" ("1 frame" when one is needed).
std::string coverageText(const Coverage& coverage, int need);
