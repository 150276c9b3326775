// Per-bin statistics of the frames filed into the advance table: how many, and for the advance
// and the spark delay the mean, minimum, maximum and standard deviation.
#pragma once

#include <cstdint>

// One quantity's running mean, spread and extremes, in Welford's form: the mean and the sum of
// squared deviations are updated per value, so neither a large count nor values far from zero
// lose precision the way a running sum of squares would.
class RunningSpread {
public:
    // count: how many values have been added, this one included.
    void add(std::int32_t value, std::uint64_t count)
    {
        if (count == 1) {
            m_min = m_max = value;
        } else {
            m_min = value < m_min ? value : m_min;
            m_max = value > m_max ? value : m_max;
        }
        const double delta = value - m_mean;
        m_mean += delta / static_cast<double>(count);
        m_squares += delta * (value - m_mean);
    }

    double mean() const { return m_mean; }
    std::int32_t min() const { return m_min; }
    std::int32_t max() const { return m_max; }
    // The population standard deviation over count values: 0 for a single value.
    double deviation(std::uint64_t count) const;

private:
    double m_mean = 0;
    double m_squares = 0;  // sum of squared deviations from the mean
    std::int32_t m_min = 0;
    std::int32_t m_max = 0;
};

// One bin's statistics. They are filed with the bin's cells, from the same values (the cells'
// 16 bits: the delay unsigned, the advance signed), so they describe what the grid shows.
struct BinStats {
    std::uint64_t frames = 0;
    RunningSpread advance;
    RunningSpread delay;

    bool measured() const { return frames != 0; }
    void add(std::int32_t delayCell, std::int32_t advanceCell)
    {
        ++frames;
        advance.add(advanceCell, frames);
        delay.add(delayCell, frames);
    }
    double advanceDeviation() const { return advance.deviation(frames); }
    double delayDeviation() const { return delay.deviation(frames); }
};
