// A reference advance curve, such as the maker's curve or an earlier run: the advance each
// bin should have, read from one of the program's own exports.
#pragma once

#include "core/AdvanceTable.h"

#include <array>
#include <cstdint>
#include <optional>

struct ReferenceCurve {
    // Degrees, for the bins the reference holds; bins 10 to 200 only.
    std::array<std::optional<std::int16_t>, TableBins> advance{};

    int points() const
    {
        int n = 0;
        for (const auto& value : advance)
            n += value ? 1 : 0;
        return n;
    }
    bool empty() const { return points() == 0; }
    bool operator==(const ReferenceCurve&) const = default;
};
