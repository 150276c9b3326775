// Per-bin statistics against a direct computation, the decoder filing them, and clearing them
// while another thread files.
#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

// Checks the running statistics of each bin against the same figures worked out afresh from lists
// of the filed values. The first test files random frames into the table and, side by side, into a
// map of these lists, then compares bin by bin. The others check that a clear leaves nothing
// behind, that decoded frames reach the statistics, and that a reading taken while another thread
// files is consistent in itself.
struct Filed {
    std::vector<std::int32_t> delays;
    std::vector<std::int32_t> advances;
};

// Two passes in long double over the values themselves.
struct Direct {
    long double mean = 0;
    long double deviation = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
};

// The deviation divides by the number of values, not by one less, so a single value gives 0. The
// list must not be empty: the mean divides by its size, and the smallest and largest are read
// straight from the iterators.
Direct direct(const std::vector<std::int32_t>& values)
{
    Direct d;
    long double sum = 0;
    for (const std::int32_t v : values)
        sum += v;
    d.mean = sum / values.size();
    long double squares = 0;
    for (const std::int32_t v : values)
        squares += (v - d.mean) * (v - d.mean);
    d.deviation = std::sqrt(squares / values.size());
    d.min = *std::min_element(values.begin(), values.end());
    d.max = *std::max_element(values.begin(), values.end());
    return d;
}

// The deviation is passed in separately because the callers get it from the bin's statistics and
// not from the spread. Mean and deviation may differ by rounding, below 1e-9; smallest and largest
// must match exactly.
void compareSpread(const RunningSpread& spread, double deviation,
                   const std::vector<std::int32_t>& values)
{
    const Direct d = direct(values);
    QCOMPARE(spread.min(), d.min);
    QCOMPARE(spread.max(), d.max);
    QVERIFY2(
        std::fabs(spread.mean() - static_cast<double>(d.mean)) < 1e-9,
        qPrintable(QStringLiteral("mean %1, direct %2").arg(spread.mean()).arg(double(d.mean))));
    QVERIFY2(
        std::fabs(deviation - static_cast<double>(d.deviation)) < 1e-9,
        qPrintable(QStringLiteral("sigma %1, direct %2").arg(deviation).arg(double(d.deviation))));
}

}  // namespace

class TestBinStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesDirectComputation_data();
    void matchesDirectComputation();
    void clearEmptiesEverything();
    void decoderFilesStatistics();
    void clearingWhileFilingKeepsStatsConsistent();
};

void TestBinStats::matchesDirectComputation_data()
{
    QTest::addColumn<int>("firstBin");
    QTest::addColumn<int>("lastBin");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("roundRobin");  // bins in turn instead of at random
    QTest::addColumn<int>("advanceLow");
    QTest::addColumn<int>("advanceHigh");
    QTest::newRow("seeded mix over all bins") << 10 << 250 << 20000 << false << -10 << 45;
    // 241 frames over bins 10 to 250 in turn put exactly one frame in each, which brings in the
    // single-value case.
    QTest::newRow("one frame per bin") << 10 << 250 << 241 << true << -5 << 40;
    // Many frames in one bin let rounding errors pile up in the running figures, if they do at
    // all.
    QTest::newRow("one bin hit 100000 times") << 43 << 43 << 100000 << false << -30 << 60;
    QTest::newRow("negative advances only") << 10 << 60 << 5000 << false << -40 << -1;
    // Only the advance is fixed at 7, so its deviation must come out as 0 while the delays still
    // vary.
    QTest::newRow("one value over and over") << 80 << 80 << 1000 << false << 7 << 7;
}

void TestBinStats::matchesDirectComputation()
{
    QFETCH(int, firstBin);
    QFETCH(int, lastBin);
    QFETCH(int, frames);
    QFETCH(bool, roundRobin);
    QFETCH(int, advanceLow);
    QFETCH(int, advanceHigh);
    // A fixed seed repeats the same sequence, so a failure can be run again.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> binOf(firstBin, lastBin);
    // 65535 is left out because it reads as an empty cell, and larger delays would wrap and no
    // longer equal the filed value in the check of the cells.
    std::uniform_int_distribution<int> delayOf(0, 65534);
    std::uniform_int_distribution<int> advanceOf(advanceLow, advanceHigh);

    AdvanceTable table;
    std::map<int, Filed> filed;
    for (int i = 0; i < frames; ++i) {
        // In turn, i = 0 goes to firstBin and i = lastBin - firstBin to lastBin, after which it
        // starts over.
        const int bin = roundRobin ? firstBin + i % (lastBin - firstBin + 1) : binOf(random);
        const int delay = delayOf(random);
        const int advance = advanceOf(random);
        table.FileBin(bin, delay, advance, 120, 14);
        filed[bin].delays.push_back(delay);
        filed[bin].advances.push_back(advance);
    }
    for (int bin = 0; bin < TableBins; ++bin) {
        const BinReading reading = table.readBinStats(bin);
        const auto found = filed.find(bin);
        if (found == filed.end()) {
            // A bin that got no frame must not count as measured, which also catches frames filed
            // in the wrong bin.
            QVERIFY(!reading.stats.measured());
            continue;
        }
        const Filed& values = found->second;
        QCOMPARE(reading.stats.frames, std::uint64_t(values.delays.size()));
        compareSpread(reading.stats.advance, reading.stats.advanceDeviation(), values.advances);
        compareSpread(reading.stats.delay, reading.stats.delayDeviation(), values.delays);
        // The cells still hold the last frame.
        QCOMPARE(int{reading.cells.delay}, values.delays.back());
        QCOMPARE(int{reading.cells.advance}, values.advances.back());
        // With one frame the deviation has to be zero, with no trace of rounding that the
        // tolerance above would let pass.
        if (values.delays.size() == 1) {
            QCOMPARE(reading.stats.advanceDeviation(), 0.0);
            QCOMPARE(reading.stats.delayDeviation(), 0.0);
        }
    }
}

void TestBinStats::clearEmptiesEverything()
{
    AdvanceTable table;
    table.FileBin(50, 300, -3, 125, 14);
    table.FileBin(250, 300, 9, 125, 14);
    QCOMPARE(table.readAll().lastBin, 250);
    table.ClearTable();
    const TableReading reading = table.readAll();
    // -1 stands for "no bin filed yet", since 0 is itself a bin number.
    QCOMPARE(reading.lastBin, -1);
    for (const BinStats& stats : reading.stats)
        QCOMPARE(stats.frames, std::uint64_t{0});
    // The next frame starts the bin's statistics afresh.
    table.FileBin(50, 200, 4, 125, 14);
    // Leftovers of the first frame would show here: -3 and 4 together would give a mean advance of
    // 0.5 and a smallest of -3, and the largest delay would be 300.
    const BinStats stats = table.readBinStats(50).stats;
    QCOMPARE(stats.frames, std::uint64_t{1});
    QCOMPARE(stats.advance.mean(), 4.0);
    QCOMPARE(stats.advance.min(), 4);
    QCOMPARE(stats.delay.max(), 200);
}

void TestBinStats::decoderFilesStatistics()
{
    // Period 10000 is bin 43; delays 200 and 100 give 281 and 140 us, 5 and 8 degrees.
    AdvanceTable table;
    std::atomic<std::uint8_t> pos{12};
    std::atomic<std::int32_t> missed{0};
    DecodeFrame({table, pos, missed, {}}, frameBytes(0, 0, 200, 10000));
    DecodeFrame({table, pos, missed, {}}, frameBytes(0, 0, 100, 10000));
    // A period of 0 must leave no trace: the count stays at 2 and no other bin becomes measured.
    DecodeFrame({table, pos, missed, {}}, frameBytes(0, 0, 100, 0));  // not accepted
    const TableReading reading = table.readAll();
    QCOMPARE(reading.lastBin, 43);
    const BinStats& stats = reading.stats[43];
    QCOMPARE(stats.frames, std::uint64_t{2});
    QCOMPARE(stats.advance.mean(), 6.5);
    QCOMPARE(stats.advance.min(), 5);
    QCOMPARE(stats.advance.max(), 8);
    // Advances 5 and 8 both lie 1.5 from their mean 6.5, so dividing by the count gives 1.5;
    // dividing by one less would give about 2.12. The delays average (281 + 140) / 2 = 210.5.
    QCOMPARE(stats.advanceDeviation(), 1.5);
    QCOMPARE(stats.delay.mean(), 210.5);
    int others = 0;
    for (const BinStats& s : reading.stats)
        others += s.measured() ? 1 : 0;
    QCOMPARE(others, 1);
}

void TestBinStats::clearingWhileFilingKeepsStatsConsistent()
{
    // Every frame files delay k and advance -k, so a bin's advance statistics mirror its delay
    // statistics exactly; a bin read half way through a filing or a clear breaks the mirror.
    AdvanceTable table;
    std::atomic<bool> stop{false};
    std::atomic<int> filed{0};
    std::thread filer([&] {
        // k stays below 30011, so k and -k both fit their 16-bit cells and a filed bin never reads
        // as empty. As 7 does not divide 30011, k takes each value once before it repeats.
        for (std::int32_t k = 0; !stop.load(); k = (k + 7) % 30011) {
            const int bin = FirstFiledBin + k % (LastFiledBin - FirstFiledBin + 1);
            table.FileBin(bin, k, -k, 120, 14);
            filed.fetch_add(1);
        }
    });
    // Waits for the first filing, so that the clears do not run before the thread has started.
    while (filed.load() == 0)
        std::this_thread::yield();
    int measuredSeen = 0;
    for (int clears = 0; clears < 2000 || measuredSeen == 0; ++clears) {
        table.ClearTable();
        const TableReading reading = table.readAll();
        for (int bin = 0; bin < TableBins; ++bin) {
            const BinCells& cells = reading.cells[bin];
            const BinStats& stats = reading.stats[bin];
            // Cells and statistics of a bin are filed and cleared together, so in one reading
            // either both are there or neither is.
            QCOMPARE(stats.measured(), cells.filled());
            if (!stats.measured())
                continue;
            ++measuredSeen;
            QCOMPARE(int{cells.advance}, -int{cells.delay});
            QCOMPARE(stats.advance.mean(), -stats.delay.mean());
            // Negating swaps the ends: delays 100 and 341 go with advances -100 and -341, so the
            // smallest advance is minus the largest delay.
            QCOMPARE(stats.advance.min(), -stats.delay.max());
            QCOMPARE(stats.advance.max(), -stats.delay.min());
            QVERIFY(stats.delay.min() <= cells.delay && cells.delay <= stats.delay.max());
        }
        // The last bin belongs to the same reading, so it must not name a bin that this reading
        // shows as cleared.
        if (reading.lastBin >= 0)
            QVERIFY(reading.stats[reading.lastBin].measured());
        const BinReading one = table.readBinStats(FirstFiledBin + clears % 241);
        QCOMPARE(one.stats.measured(), one.cells.filled());
    }
    stop = true;
    filer.join();
    QVERIFY(measuredSeen > 0);
}

QTEST_GUILESS_MAIN(TestBinStats)
#include "tst_binstats.moc"
