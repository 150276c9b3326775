// The decoder's rules: range rule, speed, exact delay rounding, the three-step advance, the
// status line, and what an accepted or rejected frame does to the table and the watchdog.
#include "core/CaptureDecoder.h"
#include "core/FrameDecoder.h"
#include "core/Measurement.h"
#include "core/StatusText.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <random>
#include <string>
#include <string_view>
#include <vector>

// The tests go from the parts to the whole: measure() on a parsed frame, the two rounding
// functions, DecodeFrame() with its effects on the table, the missed ticks and the status
// callback, and last CaptureDecoder held against DecodeFrame() on the same stream. Tests with a
// _data slot run once for each of its rows. Tables and atomics are local to a test, so no test
// depends on what another left behind.
class TestFrameDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void rejects_data();
    void rejects();
    void delayRounding_data();
    void delayRounding();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void filesOnlyBinsTenToTwoFifty_data();
    void filesOnlyBinsTenToTwoFifty();
    void readsSensorPosPerFrame();
    void decodesTogetherAsOneByOne_data();
    void decodesTogetherAsOneByOne();
};

// Speed comes from two whole-number divisions, each cutting off the rest. For period 6000, 1000000
// / 6000 is 166 and 166 * 43 / 100 is 71, so 7100 rpm. Rounding instead of cutting would move
// periods into other bins.
void TestFrameDecoder::decodes_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("voltLow");
    QTest::addColumn<int>("voltHigh");
    QTest::addColumn<int>("sensorPos");
    QTest::addColumn<int>("rpm");
    QTest::addColumn<int>("delayUs");
    QTest::addColumn<int>("advance");
    QTest::addColumn<QString>("status");

    QTest::newRow("worked example") << 100 << 200 << 200 << 10000 << 125 << 14 << 12 << 4300 << 281
                                    << 5 << "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v";
    QTest::newRow("negative advance") << 7 << 7 << 500 << 10000 << 125 << 14 << 12 << 4300 << 702
                                      << -6 << "RPM = 4300, 702uS, -6deg, L12.5v, H14v";
    QTest::newRow("negative polarity")
        << 300 << 200 << 200 << 10000 << 120 << 14 << 12 << 4300 << 281 << 5
        << "NEGATIVE, RPM = 4300, 281uS, 5deg, L12v, H14v";
    QTest::newRow("half-volt low voltage") << 0 << 0 << 5 << 10000 << 5 << 0 << 12 << 4300 << 7
                                           << 12 << "RPM = 4300, 7uS, 12deg, L0.5v, H0v";
    QTest::newRow("zero low voltage") << 0 << 0 << 5 << 10000 << 0 << 255 << 12 << 4300 << 7 << 12
                                      << "RPM = 4300, 7uS, 12deg, L0v, H255v";
    // One count of 720 is half a degree, so the advance is 11.5 and the tie goes to the even 12.
    QTest::newRow("exact half advance to even")
        << 0 << 0 << 1 << 720 << 125 << 14 << 12 << 59600 << 1 << 12
        << "RPM = 59600, 1uS, 12deg, L12.5v, H14v";
    // On paper the advance is 12 - 7.5 = 4.5, which as a tie would go to the even 4. The expected
    // 5 comes from the tiny floating-point errors of the separate steps, so merging or reordering
    // them changes results.
    QTest::newRow("three steps round up at 6000/125")
        << 0 << 0 << 125 << 6000 << 125 << 14 << 12 << 7100 << 176 << 5
        << "RPM = 7100, 176uS, 5deg, L12.5v, H14v";
    // The same the other way: on paper 12 - 112.5 = -100.5, whose even neighbour is -100, but the
    // steps land on -101.
    QTest::newRow("three steps round down at 1744/545")
        << 0 << 0 << 545 << 1744 << 125 << 14 << 12 << 24600 << 765 << -101
        << "RPM = 24600, 765uS, -101deg, L12.5v, H14v";
    // The limit itself is allowed; 60001 is refused in the rejects rows. The advance is not
    // brought back into one turn: 12 - 2160 stays -2148.
    QTest::newRow("count of exactly 60000 passes")
        << 60000 << 60000 << 60000 << 10000 << 125 << 14 << 12 << 4300 << 84240 << -2148
        << "RPM = 4300, 84240uS, -2148deg, L12.5v, H14v";
    QTest::newRow("period 1712 above the table")
        << 0 << 0 << 100 << 1712 << 125 << 14 << 12 << 25100 << 140 << -9
        << "RPM = 25100, 140uS, -9deg, L12.5v, H14v";
    QTest::newRow("period 1, the largest speed")
        << 0 << 0 << 0 << 1 << 125 << 14 << 12 << 43000000 << 0 << 12
        << "RPM = 43000000, 0uS, 12deg, L12.5v, H14v";
    // A speed outside the table still gives a measurement and a status line; it is only not filed.
    QTest::newRow("period above 41666 below the table")
        << 0 << 0 << 0 << 41667 << 125 << 14 << 12 << 900 << 0 << 12
        << "RPM = 900, 0uS, 12deg, L12.5v, H14v";
    QTest::newRow("sensor position 0")
        << 1 << 2 << 100 << 3600 << 125 << 14 << 0 << 11900 << 140 << -10
        << "POSITIVE, RPM = 11900, 140uS, -10deg, L12.5v, H14v";
    // The largest delay over the smallest period makes the widest advance, 255 - 60000 * 360 =
    // -21599745. Any buffer for the status line has to hold this text.
    QTest::newRow("the longest line there can be")
        << 60000 << 1 << 60000 << 1 << 255 << 255 << 255 << 43000000 << 84240 << -21599745
        << "NEGATIVE, RPM = 43000000, 84240uS, -21599745deg, L25.5v, H255v";
}

void TestFrameDecoder::decodes()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, delay);
    QFETCH(int, period);
    QFETCH(int, voltLow);
    QFETCH(int, voltHigh);
    QFETCH(int, sensorPos);

    const auto frame = frameBytes(left, right, delay, period, voltLow, voltHigh);
    const auto m = measure(parseFrame(frame), static_cast<std::uint8_t>(sensorPos));
    QVERIFY(m.has_value());
    QTEST(m->rpm, "rpm");
    QCOMPARE(m->rpmBin, m->rpm / 100);
    QTEST(m->delayUs, "delayUs");
    QTEST(m->advance, "advance");
    QTEST(QString::fromStdString(StatusLine(*m)), "status");

    // Through the decoder proper: watchdog zeroed, status handed over once.
    AdvanceTable table;
    std::atomic<std::uint8_t> pos{static_cast<std::uint8_t>(sensorPos)};
    // Starts above zero so that the reset by an accepted frame can be seen.
    std::atomic<std::int32_t> missed{7};
    std::vector<std::string> lines;
    DecodeFrame({table, pos, missed, [&](std::string_view s) { lines.emplace_back(s); }}, frame);
    QCOMPARE(missed.load(), 0);
    QCOMPARE(lines.size(), std::size_t{1});
    QTEST(QString::fromStdString(lines.front()), "status");
}

// Each row spoils one count and keeps the others valid, so a missing check on that count alone
// would let the frame through. Period 0 must be caught before the speed is divided by it.
void TestFrameDecoder::rejects_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("period");

    QTest::newRow("zero period") << 100 << 200 << 200 << 0;
    QTest::newRow("left above 60000") << 60001 << 0 << 200 << 10000;
    QTest::newRow("right above 60000") << 0 << 65535 << 200 << 10000;
    QTest::newRow("delay above 60000") << 0 << 0 << 60001 << 10000;
    QTest::newRow("period above 60000") << 0 << 0 << 200 << 60001;
}

void TestFrameDecoder::rejects()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, delay);
    QFETCH(int, period);

    const auto frame = frameBytes(left, right, delay, period);
    QVERIFY(!measure(parseFrame(frame), 12).has_value());

    AdvanceTable table;
    std::atomic<std::uint8_t> pos{12};
    std::atomic<std::int32_t> missed{3};
    int handed = 0;
    DecodeFrame({table, pos, missed, [&](std::string_view) { ++handed; }}, frame);
    // A refused frame is no sign of life: the missed ticks keep their value, so a line carrying
    // only bad frames still runs into the watchdog.
    QCOMPARE(missed.load(), 3);
    QCOMPARE(handed, 0);
    for (int bin = 0; bin < TableBins; ++bin)
        QVERIFY(!table.readBin(bin).filled());
}

// A count is 1.404 microseconds. The halves come in both directions: 175.5 goes up to 176 and
// 526.5 down to 526, each to the even neighbour. Counts 46677 and 46678 straddle 65535, so a
// 16-bit result would wrap to 0 at the second.
void TestFrameDecoder::delayRounding_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("us");
    QTest::newRow("5 -> 7.02") << 5 << 7;
    QTest::newRow("125 -> 175.5") << 125 << 176;
    QTest::newRow("375 -> 526.5") << 375 << 526;
    QTest::newRow("625 -> 877.5") << 625 << 878;
    QTest::newRow("875 -> 1228.5") << 875 << 1228;
    QTest::newRow("200 -> 280.8") << 200 << 281;
    QTest::newRow("46677 -> 65534.508") << 46677 << 65535;
    QTest::newRow("46678 -> 65535.912") << 46678 << 65536;
    QTest::newRow("60000") << 60000 << 84240;
}

void TestFrameDecoder::delayRounding()
{
    QFETCH(int, delay);
    QTEST(delayMicroseconds(static_cast<std::uint16_t>(delay)), "us");
}

// Ties go to the even neighbour on both sides of zero, so -2.5 becomes -2 and -3.5 becomes -4. The
// values just beside a half must go to the nearest number instead.
void TestFrameDecoder::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("half to even, down") << 2.5 << 2;
    QTest::newRow("half to even, up") << 3.5 << 4;
    QTest::newRow("half to zero") << 0.5 << 0;
    QTest::newRow("negative half to even, up") << -2.5 << -2;
    QTest::newRow("negative half to even, down") << -3.5 << -4;
    QTest::newRow("just below a half") << 2.4999999999 << 2;
    QTest::newRow("just above a half") << 2.5000000001 << 3;
    QTest::newRow("negative, nearest") << -7.3 << -7;
    QTest::newRow("whole") << -12.0 << -12;
    QTest::newRow("large half") << 1000000001.5 << 1000000002;
}

void TestFrameDecoder::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(roundHalfEven(value), rounded);
}

// The rows sit on both edges of the filed range. 1000000 / 1713 is 583 and gives bin 250, while
// 1712 gives 584 and bin 251; at the slow end 41666 gives 24 and bin 10, 41667 gives 23 and bin 9.
void TestFrameDecoder::filesOnlyBinsTenToTwoFifty_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("bin");
    QTest::addColumn<bool>("filed");
    QTest::newRow("1713 -> bin 250") << 1713 << 250 << true;
    QTest::newRow("1712 -> bin 251") << 1712 << 251 << false;
    QTest::newRow("41666 -> bin 10") << 41666 << 10 << true;
    QTest::newRow("41667 -> bin 9") << 41667 << 9 << false;
    QTest::newRow("10000 -> bin 43") << 10000 << 43 << true;
}

void TestFrameDecoder::filesOnlyBinsTenToTwoFifty()
{
    QFETCH(int, period);
    QFETCH(int, bin);
    QFETCH(bool, filed);

    AdvanceTable table;
    std::atomic<std::uint8_t> pos{12};
    std::atomic<std::int32_t> missed{5};
    int handed = 0;
    DecodeFrame({table, pos, missed, [&](std::string_view) { ++handed; }},
                frameBytes(1, 1, 200, period, 123, 13));
    // The status and the watchdog do not depend on filing: a frame outside the table is still
    // handed over and still resets the missed ticks.
    QCOMPARE(handed, 1);
    QCOMPARE(missed.load(), 0);
    int filledBins = 0;
    // Looking through the whole table also catches a frame filed in a wrong bin or in a second
    // one.
    for (int b = 0; b < TableBins; ++b)
        filledBins += table.readBin(b).filled();
    QCOMPARE(filledBins, filed ? 1 : 0);
    if (filed) {
        const BinCells cells = table.readBin(bin);
        QCOMPARE(cells.delay, std::uint16_t{281});
        QCOMPARE(cells.voltLow, std::uint16_t{123});
        QCOMPARE(cells.voltHigh, std::uint16_t{13});
    }
}

void TestFrameDecoder::readsSensorPosPerFrame()
{
    AdvanceTable table;
    std::atomic<std::uint8_t> pos{12};
    std::atomic<std::int32_t> missed{0};
    // The target is built once and used for both frames, so the change of pos between them must be
    // read through it: 12 - 7.2 gives 5, then 30 - 7.2 gives 23.
    const DecodeTarget target{table, pos, missed, {}};
    DecodeFrame(target, frameBytes(0, 0, 200, 10000));
    QCOMPARE(table.readBin(43).advance, std::int16_t{5});
    pos = 30;
    DecodeFrame(target, frameBytes(0, 0, 200, 10000));
    QCOMPARE(table.readBin(43).advance, std::int16_t{23});
}

void TestFrameDecoder::decodesTogetherAsOneByOne_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("filedBefore");  // of them, decoded into both tables by DecodeFrame
    QTest::newRow("none") << 0 << 0;
    // Frame 0 gets period 0 below, so this row is a stream of a single rejected frame.
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("a thousand") << 1000 << 0;
    QTest::newRow("a thousand onto a filled table") << 1000 << 300;
}

// CaptureDecoder, as the offline decoder runs it, leaves the same table and statistics as
// DecodeFrame run frame by frame, and its measurements give the same status lines, rejected
// frames and bins outside the table among them; what the table held before stays in it.
void TestFrameDecoder::decodesTogetherAsOneByOne()
{
    QFETCH(int, frames);
    QFETCH(int, filedBefore);
    // The seed is fixed, so a failure comes back on the next run. Both decoders read the one
    // stream built here, so its exact values do not matter to the comparison.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> count(0, 65535);
    // Wide enough for speeds on both sides of the table: periods below 1713 are too fast for it,
    // those above 41666 too slow.
    std::uniform_int_distribution<int> period(1, 45000);
    std::vector<std::array<std::uint8_t, FrameSize>> stream;
    for (int i = 0; i < frames; ++i) {
        const int p = i % 17 == 0 ? 0 : period(random);  // now and then a rejected frame
        // The delay stays below the period, under one turn and within the range rule. Period 0 is
        // set apart because the remainder by zero is undefined.
        const int delay = p == 0 ? 100 : count(random) % p;
        stream.push_back(frameBytes(count(random) % 3, count(random) % 3, delay, p,
                                    count(random) % 256, count(random) % 256));
    }
    std::atomic<std::uint8_t> pos{12};
    AdvanceTable oneByOne;
    AdvanceTable together;
    std::atomic<std::int32_t> missed{5};
    std::vector<std::string> linesOne;
    std::vector<std::string> linesTogether;
    const DecodeTarget one{oneByOne, pos, missed,
                           [&](std::string_view s) { linesOne.emplace_back(s); }};
    const DecodeTarget before{together, pos, missed, {}};
    for (int i = 0; i < filedBefore; ++i) {
        DecodeFrame(one, stream[i]);
        DecodeFrame(before, stream[i]);
    }
    // The lines of the frames filed beforehand go, since the target named before has no callback
    // and left none on the other side.
    linesOne.clear();
    for (int i = filedBefore; i < frames; ++i)
        DecodeFrame(one, stream[i]);
    {
        // The inner scope ends the decoder's life before the tables are read, so the comparison
        // sees what a finished decoder leaves behind.
        CaptureDecoder decoder(together, pos);
        for (const auto& frame : std::span(stream).subspan(filedBefore)) {
            if (const auto m = decoder.add(frame)) {
                char text[StatusText::Capacity];
                // The string is made from the buffer and the returned length, so it does not rely
                // on a terminating zero.
                linesTogether.emplace_back(text, writeStatusLine(*m, text));
            }
        }
    }

    QCOMPARE(linesTogether, linesOne);
    const TableReading a = oneByOne.readAll();
    const TableReading b = together.readAll();
    QCOMPARE(b.lastBin, a.lastBin);
    for (int bin = 0; bin < TableBins; ++bin) {
        QCOMPARE(b.cells[bin].delay, a.cells[bin].delay);
        QCOMPARE(b.cells[bin].advance, a.cells[bin].advance);
        QCOMPARE(b.cells[bin].voltLow, a.cells[bin].voltLow);
        QCOMPARE(b.cells[bin].voltHigh, a.cells[bin].voltHigh);
        // The cells hold one value per bin, but the statistics run over its frames, so a frame
        // lost or counted twice shows here even where the cells agree.
        QCOMPARE(b.stats[bin].frames, a.stats[bin].frames);
        QCOMPARE(b.stats[bin].advance.mean(), a.stats[bin].advance.mean());
        QCOMPARE(b.stats[bin].delay.max(), a.stats[bin].delay.max());
    }
}

QTEST_GUILESS_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
