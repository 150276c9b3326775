// The per-RPM measurement store: four 16-bit series over bins 0 to 250 and the statistics of
// every bin, one lock for all.
#pragma once

#include "BinStats.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

constexpr std::uint16_t EmptyCell = 65535;
constexpr int TableBins = 251;     // bins 0 to 250
constexpr int FirstShownBin = 10;  // 1000 rpm
constexpr int LastShownBin = 200;  // 20000 rpm
constexpr int FirstFiledBin = 10;
constexpr int LastFiledBin = 250;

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
    // FileBin for each, in order, under one hold of the lock: for frames decoded together
    // (a recording), where taking the lock per frame would cost more than the filing.
    void fileBins(std::span<const Filing> filings);

    BinCells readBin(int bin) const;

    // All bins at once, under one hold of the lock: what a view refresh reads.
    std::array<BinCells, TableBins> snapshot() const;

    BinReading readBinStats(int bin) const;
    TableReading readAll() const;

    // Every cell and statistic becomes the other table's, in one step: a table decoded aside
    // replaces this one whole, so no view ever sees it half copied.
    void assign(const AdvanceTable& other);

private:
    mutable std::mutex m_lock;
    // Written by the reader thread (FileBin) and the UI thread (ClearTable), read by the UI
    // thread; every access holds m_lock.
    std::array<BinCells, TableBins> m_bins;
    // Written and read as m_bins, under m_lock.
    std::array<BinStats, TableBins> m_stats;
    // Written and read as m_bins, under m_lock.
    int m_lastBin = -1;
    // Written and read as m_bins, under m_lock.
    std::uint64_t m_clears = 0;
};
