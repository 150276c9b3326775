// A reference advance curve, such as the maker's curve or an earlier run: the advance each
// bin should have, read from one of the program's own exports or made from a run's statistics
// (each bin's mean, with its spread).
#pragma once

#include "core/AdvanceTable.h"

#include <array>
#include <cstdint>
#include <optional>

struct ReferenceCurve {
    // Degrees, for the bins the reference holds; bins 10 to 200 only. Whole for an export, a
    // bin's mean for a run.
    std::array<std::optional<double>, TableBins> advance{};
    // A run's standard deviation of the advance per bin; 0 for an export.
    std::array<double, TableBins> spread{};
    // Made from a run (its means), not read from an export: drawn as a second measured curve.
    bool fromRun = false;

    int points() const
    {
        int n = 0;
        for (const auto& value : advance)
            n += value ? 1 : 0;
        return n;
    }
    bool empty() const { return points() == 0; }

    // The advance the chart's line gives the bin: its own point, or between two points the
    // straight line that joins them; none before the first point or after the last. So the
    // STATS page compares a bin where the chart draws the reference, not only at its points.
    std::optional<double> at(int bin) const
    {
        if (bin < 0 || bin >= TableBins)
            return std::nullopt;
        if (advance[bin])
            return *advance[bin];
        int below = bin - 1;
        while (below >= 0 && !advance[below])
            --below;
        int above = bin + 1;
        while (above < TableBins && !advance[above])
            ++above;
        if (below < 0 || above >= TableBins)
            return std::nullopt;
        const double low = *advance[below];
        const double high = *advance[above];
        return low + (high - low) * (bin - below) / (above - below);
    }
    bool operator==(const ReferenceCurve&) const = default;
};
