/*
 * Guards one table of cells and statistics with a single mutex. Filing, clearing and replacing
 * each hold it for the whole change, and the readers return copies made under it, so callers can
 * go on using a result after the lock is released.
 */
#include "core/AdvanceTable.h"

namespace {

bool inTable(int bin)
{
    return bin >= 0 && bin < TableBins;
}

}  // namespace

void AdvanceTable::ClearTable()
{
    std::lock_guard guard(m_lock);
    m_content.cells.fill(BinCells{});
    m_content.stats.fill(BinStats{});
    m_content.lastBin = -1;
    ++m_content.clears;
}

void AdvanceTable::FileBin(int bin, std::int32_t delay, std::int32_t advance, std::int32_t voltLow,
                           std::int32_t voltHigh)
{
    std::lock_guard guard(m_lock);
    fileInto(m_content, Filing{bin, delay, advance, voltLow, voltHigh});
}

BinCells AdvanceTable::readBin(int bin) const
{
    // A bin out of range reads as an empty cell set, without taking the lock.
    if (!inTable(bin))
        return {};
    std::lock_guard guard(m_lock);
    return m_content.cells[bin];
}

std::array<BinCells, TableBins> AdvanceTable::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_content.cells;
}

BinReading AdvanceTable::readBinStats(int bin) const
{
    if (!inTable(bin))
        return {};
    std::lock_guard guard(m_lock);
    return {m_content.cells[bin], m_content.stats[bin]};
}

TableReading AdvanceTable::readAll() const
{
    std::lock_guard guard(m_lock);
    return m_content;
}

void AdvanceTable::assign(const AdvanceTable& other)
{
    if (&other == this)
        return;
    // The other table's lock is released before this one is taken, so two tables assigned to each
    // other cannot deadlock.
    assign(other.readAll());
}

void AdvanceTable::assign(const TableReading& content)
{
    std::lock_guard guard(m_lock);
    m_content.cells = content.cells;
    m_content.stats = content.stats;
    m_content.lastBin = content.lastBin;
}
