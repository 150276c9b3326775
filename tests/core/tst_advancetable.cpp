// The table: clear, fill, overwrite, 16-bit wrap, and clearing while another thread files.
#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <atomic>
#include <thread>

// Checks the table of per-bin cells on its own, behind the frame decoder, and with two threads at
// work on it. Qt runs the private slots in turn, and a slot ending in _data first supplies the
// rows for the slot it is named after. Each test builds its own table, fills it directly or
// through DecodeFrame and reads the cells back, so no state passes from one test to the next.
class TestAdvanceTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAndClearsEmpty();
    void filesOneBinOnly();
    void laterFrameReplacesAllFourCells();
    void storesLow16Bits_data();
    void storesLow16Bits();
    void decodedOverflowingDelays_data();
    void decodedOverflowingDelays();
    void clearingWhileFilingKeepsBinsWhole();
};

void TestAdvanceTable::startsAndClearsEmpty()
{
    AdvanceTable table;
    // A bin is filed first so that the clear has something to erase; on a new table a clear that
    // did nothing would pass as well.
    table.FileBin(50, 1, 2, 3, 4);
    table.ClearTable();
    for (int bin = 0; bin < TableBins; ++bin) {
        const BinCells cells = table.readBin(bin);
        QVERIFY(!cells.filled());
        QCOMPARE(cells.delay, EmptyCell);
        // Sixteen set bits read as 65535 unsigned but as -1 signed, so an empty advance cell
        // compares with -1.
        QCOMPARE(cells.advance, std::int16_t{-1});
        QCOMPARE(cells.voltLow, EmptyCell);
        QCOMPARE(cells.voltHigh, EmptyCell);
    }
}

void TestAdvanceTable::filesOneBinOnly()
{
    AdvanceTable table;
    table.FileBin(10, 281, -6, 125, 14);
    QVERIFY(table.readBin(10).filled());
    // The bins on both sides must stay empty, which catches a filing that is off by one.
    QVERIFY(!table.readBin(9).filled());
    QVERIFY(!table.readBin(11).filled());
    const BinCells cells = table.readBin(10);
    QCOMPARE(cells.delay, std::uint16_t{281});
    QCOMPARE(cells.advance, std::int16_t{-6});
    QCOMPARE(cells.voltLow, std::uint16_t{125});
    QCOMPARE(cells.voltHigh, std::uint16_t{14});
    table.FileBin(250, 1, 1, 1, 1);
    QVERIFY(table.readBin(250).filled());
    QCOMPARE(table.snapshot()[250].delay, std::uint16_t{1});
}

void TestAdvanceTable::laterFrameReplacesAllFourCells()
{
    AdvanceTable table;
    table.FileBin(43, 281, 5, 125, 14);
    // The second frame differs in all four cells, and its 0 for the low voltage must be stored
    // like any other value, not taken as "keep the old one".
    table.FileBin(43, 300, -2, 0, 9);
    const BinCells cells = table.readBin(43);
    QCOMPARE(cells.delay, std::uint16_t{300});
    QCOMPARE(cells.advance, std::int16_t{-2});
    QCOMPARE(cells.voltLow, std::uint16_t{0});
    QCOMPARE(cells.voltHigh, std::uint16_t{9});
}

void TestAdvanceTable::storesLow16Bits_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("advance");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("delayCell");
    QTest::addColumn<int>("advanceCell");
    QTest::newRow("65534 is a value") << 65534 << 0 << true << 65534 << 0;
    // Only the delay is 65535 here, the other three cells are filed as 0, and the bin still has to
    // read as empty. So 65534 is the largest delay that can be told from an empty bin.
    QTest::newRow("65535 reads as empty") << 65535 << 0 << false << 65535 << 0;
    // The delay keeps its low 16 bits: 84240 - 65536 = 18704. The advance -2148 fits and stays as
    // it is.
    QTest::newRow("84240 wraps") << 84240 << -2148 << true << 18704 << -2148;
    QTest::newRow("advance 32768 wraps negative") << 1 << 32768 << true << 1 << -32768;
    QTest::newRow("advance -32769 wraps positive") << 1 << -32769 << true << 1 << 32767;
}

void TestAdvanceTable::storesLow16Bits()
{
    QFETCH(int, delay);
    QFETCH(int, advance);
    AdvanceTable table;
    table.FileBin(20, delay, advance, 0, 0);
    const BinCells cells = table.readBin(20);
    QTEST(cells.filled(), "filled");
    QTEST(int{cells.delay}, "delayCell");
    QTEST(int{cells.advance}, "advanceCell");
}

void TestAdvanceTable::decodedOverflowingDelays_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("bin");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("delayCell");
    // The decoded delay is about 1.404 times the raw one: 46677 gives 65534.5, which rounds to
    // 65535 and so reads as empty. In the next row 60000 gives 84240, which wraps to 18704.
    QTest::newRow("65535 us in bin 10") << 46677 << 40000 << 10 << false << 65535;
    QTest::newRow("84240 us in bin 43") << 60000 << 10000 << 43 << true << 18704;
}

void TestAdvanceTable::decodedOverflowingDelays()
{
    QFETCH(int, delay);
    QFETCH(int, period);
    QFETCH(int, bin);
    AdvanceTable table;
    std::atomic<std::uint8_t> pos{12};
    std::atomic<std::int32_t> missed{0};
    DecodeFrame({table, pos, missed, {}}, frameBytes(0, 0, delay, period));
    const BinCells cells = table.readBin(bin);
    QTEST(cells.filled(), "filled");
    QTEST(int{cells.delay}, "delayCell");
}

void TestAdvanceTable::clearingWhileFilingKeepsBinsWhole()
{
    // Every frame writes four cells derived from one number k; a bin whose cells disagree
    // holds parts of two frames.
    AdvanceTable table;
    std::atomic<bool> stop{false};
    std::atomic<int> filed{0};
    std::thread filer([&] {
        // Staying below 30000 keeps -k inside a signed 16-bit cell and the delay away from 65535,
        // which would read as empty. For k = 300 the cells are 300, -300, 44 and 1.
        for (std::int32_t k = 0; !stop.load(); k = (k + 1) % 30000) {
            const int bin = FirstFiledBin + k % (LastFiledBin - FirstFiledBin + 1);
            table.FileBin(bin, k, -k, k & 0xff, (k >> 8) & 0xff);
            filed.fetch_add(1);
        }
    });
    // On a loaded machine the filer may start late; the clears must overlap its filing.
    while (filed.load() == 0)
        std::this_thread::yield();
    int clears = 0;
    int wholeBinsSeen = 0;
    // Runs at least 2000 clears and then goes on until a filled bin has been seen, since a run
    // that met only empty bins would have compared nothing.
    for (; clears < 2000 || wholeBinsSeen == 0; ++clears) {
        table.ClearTable();
        for (const BinCells& cells : table.snapshot()) {
            if (!cells.filled())
                continue;
            ++wholeBinsSeen;
            const int k = cells.delay;
            QCOMPARE(int{cells.advance}, -k);
            QCOMPARE(int{cells.voltLow}, k & 0xff);
            QCOMPARE(int{cells.voltHigh}, (k >> 8) & 0xff);
        }
        // Reading a single bin has to be as whole as a snapshot, so one bin per round, a different
        // one each time, is read that way too.
        const BinCells one = table.readBin(FirstFiledBin + clears % 241);
        if (one.filled())
            QCOMPARE(int{one.advance}, -int{one.delay});
    }
    stop = true;
    // The thread uses the table and both atomics by reference, so it must have ended before they
    // go out of scope.
    filer.join();
    QVERIFY(wholeBinsSeen > 0);
}

QTEST_GUILESS_MAIN(TestAdvanceTable)
#include "tst_advancetable.moc"
