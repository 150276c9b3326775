// The per-RPM measurement store: four 16-bit series over bins 0 to 250 and the statistics of
// every bin, one lock for all.
#pragma once

#include "core/BinStats.h"

#include <array>
#include <cstdint>
#include <mutex>

constexpr std::uint16_t EmptyCell = 65535;
constexpr int TableBins = 251;     // bins 0 to 250
constexpr int FirstShownBin = 10;  // 1000 rpm
constexpr int LastShownBin = 200;  // 20000 rpm
// The rows of the views that list the shown bins (the grid, the STATS page): the header row,
// then bins 10 to 200.
constexpr int GridRows = LastShownBin - FirstShownBin + 2;  // 192

// The grid row of a bin: row r shows bin r + 9.
constexpr int gridRowOfBin(int bin)
{
    return bin - FirstShownBin + 1;
}
constexpr int FirstFiledBin = 10;
constexpr int LastFiledBin = 250;

// Whether a frame's bin is filed into the table (bins 10 to 250).
constexpr bool isFiledBin(int bin)
{
    return bin >= FirstFiledBin && bin <= LastFiledBin;
}

// One bin's four cells, read together under the table's lock.
struct BinCells {
    std::uint16_t delay = EmptyCell;     // series 0, microseconds
    std::int16_t advance = -1;           // series 1, degrees, two's complement
    std::uint16_t voltLow = EmptyCell;   // series 2, tenths of a volt
    std::uint16_t voltHigh = EmptyCell;  // series 3, volts

    bool filled() const { return delay != EmptyCell; }
};

// One bin's cells and statistics, read under one hold of the lock.
struct BinReading {
    BinCells cells;
    BinStats stats;
};

// Every bin's cells and statistics and the bin the last frame was filed into (-1 when none
// since the last clear), read under one hold of the lock: what the STATS page refreshes from.
struct TableReading {
    std::array<BinCells, TableBins> cells;
    std::array<BinStats, TableBins> stats;
    int lastBin = -1;
    // How many clears the table has seen: a bin's statistics change only by a frame, which
    // adds to its count, or by a clear, which adds to this.
    std::uint64_t clears = 0;
};

class AdvanceTable {
public:
    AdvanceTable() { ClearTable(); }
    AdvanceTable(const AdvanceTable&) = delete;
    AdvanceTable& operator=(const AdvanceTable&) = delete;

    // Every cell of every series becomes EmptyCell, and every bin's statistics are emptied.
    void ClearTable();

    // Writes one bin's four cells from one frame, each as the low 16 bits of the value given,
    // and adds the delay and advance cells to the bin's statistics, in the same hold of the
    // lock. Bins outside 0 to 250 are ignored.
    void FileBin(int bin, std::int32_t delay, std::int32_t advance, std::int32_t voltLow,
                 std::int32_t voltHigh);

    // One frame's FileBin arguments.
    struct Filing {
        int bin = 0;
        std::int32_t delay = 0;
        std::int32_t advance = 0;
        std::int32_t voltLow = 0;
        std::int32_t voltHigh = 0;
    };

    BinCells readBin(int bin) const;

    // All bins at once, under one hold of the lock: what a view refresh reads.
    std::array<BinCells, TableBins> snapshot() const;

    BinReading readBinStats(int bin) const;
    TableReading readAll() const;

    // Every cell and statistic becomes the other table's, in one step: a table decoded aside
    // replaces this one whole, so no view ever sees it half copied.
    void assign(const AdvanceTable& other);
    // The same from content read and filed into aside (the count of clears stays this table's).
    void assign(const TableReading& content);

private:
    mutable std::mutex m_lock;
    // Written by the reader thread (FileBin) and the UI thread (ClearTable, assign), read by
    // the UI thread; every access holds m_lock.
    TableReading m_content;
};

// What FileBin does to a table's content, for content held outside a table (no lock): the
// bin's four cells, each as the low 16 bits of the value given, and its statistics. Bins
// outside 0 to 250 are ignored.
inline void fileInto(TableReading& content, const AdvanceTable::Filing& f)
{
    if (f.bin < 0 || f.bin >= TableBins)
        return;
    const auto low16 = [](std::int32_t value) {
        return static_cast<std::uint16_t>(value & 0xffff);
    };
    const BinCells cells{low16(f.delay), static_cast<std::int16_t>(low16(f.advance)),
                         low16(f.voltLow), low16(f.voltHigh)};
    content.cells[f.bin] = cells;
    content.stats[f.bin].add(cells.delay, cells.advance);
    content.lastBin = f.bin;
}
