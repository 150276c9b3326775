// What a capture holds, as the run history's sidecar keeps it: the frames and the speeds they
// fall in, taken from a replay of its bytes (by the writer as it writes, or by a repair).
#pragma once

#include "core/AdvanceTable.h"
#include "core/CaptureReplay.h"

#include <cstdint>

struct CaptureSummary {
    std::uint64_t frames = 0;
    int minRpm = 0;  // the speeds of the lowest and highest bins filed; 0 without any
    int maxRpm = 0;
};

// The frames replay framed and the speeds of the bins it filed into table.
CaptureSummary summaryOf(const CaptureReplay& replay, const AdvanceTable& table);
