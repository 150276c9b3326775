/*
 * Condenses a replay and its table into a frame count and a speed range.
 */
#include "storage/CaptureSummary.h"

CaptureSummary summaryOf(const CaptureReplay& replay, const AdvanceTable& table)
{
    CaptureSummary summary;
    summary.frames = replay.frames();
    const TableReading reading = table.readAll();
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (!reading.stats[bin].measured())
            continue;
        // Bins rise, so the first measured one sets the minimum: 12 and 31 give 1200 and 3100.
        if (summary.minRpm == 0)
            summary.minRpm = bin * 100;
        summary.maxRpm = bin * 100;
    }
    return summary;
}
