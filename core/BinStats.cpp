#include "core/BinStats.h"

#include <cmath>

double RunningSpread::deviation(std::uint64_t count) const
{
    if (count < 2)
        return 0.0;
    // Rounding can leave the sum a hair below zero when every value is the same.
    const double variance = m_squares / static_cast<double>(count);
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}
