#include "AdvanceTable.h"

namespace {

bool inTable(int bin)
{
    return bin >= 0 && bin < TableBins;
}

std::uint16_t low16(std::int32_t value)
{
    return static_cast<std::uint16_t>(value & 0xffff);
}

}  // namespace

void AdvanceTable::ClearTable()
{
    std::lock_guard guard(m_lock);
    m_bins.fill(BinCells{});
    m_stats.fill(BinStats{});
    m_lastBin = -1;
    ++m_clears;
}

void AdvanceTable::FileBin(int bin, std::int32_t delay, std::int32_t advance, std::int32_t voltLow,
                           std::int32_t voltHigh)
{
    const Filing one{bin, delay, advance, voltLow, voltHigh};
    fileBins(std::span(&one, 1));
}

void AdvanceTable::fileBins(std::span<const Filing> filings)
{
    std::lock_guard guard(m_lock);
    for (const Filing& f : filings) {
        if (!inTable(f.bin))
            continue;
        const BinCells cells{low16(f.delay), static_cast<std::int16_t>(low16(f.advance)),
                             low16(f.voltLow), low16(f.voltHigh)};
        m_bins[f.bin] = cells;
        m_stats[f.bin].add(cells.delay, cells.advance);
        m_lastBin = f.bin;
    }
}

BinCells AdvanceTable::readBin(int bin) const
{
    if (!inTable(bin))
        return {};
    std::lock_guard guard(m_lock);
    return m_bins[bin];
}

std::array<BinCells, TableBins> AdvanceTable::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_bins;
}

BinReading AdvanceTable::readBinStats(int bin) const
{
    if (!inTable(bin))
        return {};
    std::lock_guard guard(m_lock);
    return {m_bins[bin], m_stats[bin]};
}

TableReading AdvanceTable::readAll() const
{
    TableReading reading;
    std::lock_guard guard(m_lock);
    reading.cells = m_bins;
    reading.stats = m_stats;
    reading.lastBin = m_lastBin;
    reading.clears = m_clears;
    return reading;
}

void AdvanceTable::assign(const AdvanceTable& other)
{
    if (&other == this)
        return;
    const TableReading reading = other.readAll();
    std::lock_guard guard(m_lock);
    m_bins = reading.cells;
    m_stats = reading.stats;
    m_lastBin = reading.lastBin;
}
