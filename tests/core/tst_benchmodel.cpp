// The bench view's model: the figures it shows of a frame, handed over beside the frame's
// status line, the lamp for the states of the link, the pace at which the figures change, the
// marker, the history of the strip, and a capture's frames.
#include "core/AdvanceTable.h"
#include "core/BenchModel.h"
#include "core/CaptureTrace.h"
#include "core/FrameDecoder.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds counters that agree with one another: a frame is 11 bytes and skipped bytes come on top,
// so flowing(200, 7) has received 2207. The first step found is counted from the start and each
// lost one adds another.
LinkCounters flowing(std::uint64_t frames, std::uint64_t skipped = 0, std::uint64_t lost = 0)
{
    LinkCounters c;
    c.framesDecoded = frames;
    c.bytesReceived = 11 * frames + skipped;
    c.bytesSkipped = skipped;
    c.stepsLost = lost;
    c.stepsFound = 1 + lost;
    return c;
}

// One look at the link of an open port, with the watchdog's missed ticks. The false marks a live
// link; samples of a capture are written out in full, with true and the file's name.
LinkInput input(double seconds, const LinkCounters& counters, std::int32_t missed = 0)
{
    return {seconds, counters, missed, false, "/dev/ttyUSB0"};
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Delay and voltages are fixed, so two sets differ by speed, advance or polarity alone. 125 is in
// tenths of a volt and shows as 12.5 V, while 14 is in whole volts.
FrameFigures figures(std::int32_t rpm, std::int32_t advance = 5, Polarity polarity = Polarity::None)
{
    return {polarity, rpm, 281, advance, 125, 14};
}

QStringList textsOf(const FigureTexts& t)
{
    return {q(t.rpm), q(t.advance), q(t.delay), q(t.voltLow), q(t.voltHigh), q(t.polarity)};
}

}  // namespace

// Lets the test data carry a LampState column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace and before the type is used in a column.
Q_DECLARE_METATYPE(LampState)

class TestBenchModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textAndFiguresOfTheSameFrames_data();
    void textAndFiguresOfTheSameFrames();
    void lamp_data();
    void lamp();
    void figuresChangeAtAReadablePace();
    void captureShowsItsLastFrame();
    void captureTraceThinsEvenly();
    void marker_data();
    void marker();
    void historyAndTrail();
    void historyKeptWhileClosed();
};

// The rows are worked out for sensor position 12, which the test sets. In the first, 1000000 /
// 10000 * 43 / 100 is bin 43, or 4300 rpm; 200 counts * 1.404 are 280.8, so 281 microseconds; and
// 12 - 200 * 360 / 10000 is 4.8, so 5 degrees.
void TestBenchModel::textAndFiguresOfTheSameFrames_data()
{
    QTest::addColumn<QList<int>>("frame");  // left, right, delay, period, volts low and high
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("texts");  // rpm, advance, delay, L, H, polarity
    QTest::newRow("positive") << QList<int>{100, 200, 200, 10000, 125, 14}
                              << "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v"
                              << QStringList{"4300",     "5\u00b0", "281 \u00b5s",
                                             "L 12.5 V", "H 14 V",  "POSITIVE"};
    QTest::newRow("no polarity, negative advance")
        << QList<int>{200, 200, 500, 10000, 120, 14} << "RPM = 4300, 702uS, -6deg, L12v, H14v"
        << QStringList{"4300", "-6\u00b0", "702 \u00b5s", "L 12 V", "H 14 V", ""};
    // Period 1712 gives bin 251, past the last one filed, yet the figures are shown in full: only
    // the table and the marker leave such a speed out.
    QTest::newRow("negative, above the table, small volts")
        << QList<int>{300, 200, 5, 1712, 5, 0} << "NEGATIVE, RPM = 25100, 7uS, 11deg, L0.5v, H0v"
        << QStringList{"25100", "11\u00b0", "7 \u00b5s", "L 0.5 V", "H 0 V", "NEGATIVE"};
    QTest::newRow("half to even") << QList<int>{1, 2, 125, 6000, 255, 255}
                                  << "POSITIVE, RPM = 7100, 176uS, 5deg, L25.5v, H255v"
                                  << QStringList{"7100",     "5\u00b0", "176 \u00b5s",
                                                 "L 25.5 V", "H 255 V", "POSITIVE"};
}

// The reader hands each frame's status line and its figures over together; the panel shows the
// one, the bench view the other, and both say the same of the same frame.
void TestBenchModel::textAndFiguresOfTheSameFrames()
{
    QFETCH(QList<int>, frame);
    QFETCH(QString, line);
    QFETCH(QStringList, texts);
    AdvanceTable table;
    const std::atomic<std::uint8_t> sensorPos{12};
    std::atomic<std::int32_t> missedTicks{3};
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, FrameFigures>> handed;
    // The target works on the table, sensor position and missed ticks declared above, so they must
    // outlive it. One callback takes the line alone, the other the line with its figures, and a
    // frame calls both.
    const DecodeTarget target{table, sensorPos, missedTicks,
                              [&](std::string_view text) { lines.emplace_back(text); },
                              [&](std::string_view text, const FrameFigures& f) {
                                  handed.emplace_back(std::string(text), f);
                              }};
    const auto bytes =
        frameBytes(std::uint16_t(frame[0]), std::uint16_t(frame[1]), std::uint16_t(frame[2]),
                   std::uint16_t(frame[3]), std::uint8_t(frame[4]), std::uint8_t(frame[5]));
    DecodeFrame(target, bytes);
    QCOMPARE(int(handed.size()), 1);
    QCOMPARE(q(handed[0].first), line);
    QCOMPARE(lines, std::vector<std::string>{handed[0].first});
    QCOMPARE(textsOf(figureTexts(handed[0].second)), texts);
    // Through the model, as the bench view shows them.
    BenchModel model;
    // The link is sampled before figures are offered, as in the other tests here: whether figures
    // enter the history depends on the latest look at the link.
    model.sampleLink(input(0, flowing(1)));
    QVERIFY(model.offerFigures(handed[0].second, 1.0));
    QCOMPARE(textsOf(model.texts()), texts);
    // A frame the decoder refuses hands nothing over.
    DecodeFrame(target, frameBytes(100, 200, 200, 0));
    QCOMPARE(int(handed.size()), 1);
    QCOMPARE(textsOf(figureTexts(std::nullopt)),
             (QStringList{"----", "--\u00b0", "--- \u00b5s", "L --.- V", "H -- V", ""}));
}

// A row is a series of looks at the link and what the lamp must say after the last of them. The
// rate is the rise in frames over the time between looks: in the first row (250 - 100) / (5 - 2)
// is 50.
void TestBenchModel::lamp_data()
{
    QTest::addColumn<QList<LinkInput>>("samples");
    QTest::addColumn<LampState>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rate");
    QTest::newRow("frames flowing")
        << QList<LinkInput>{input(0, flowing(0)), input(2, flowing(100)), input(5, flowing(250))}
        << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "50 frames/s";
    // Over the last second only: not the frames of the seconds before.
    QTest::newRow("frames slowing")
        << QList<LinkInput>{input(0, flowing(0)), input(3, flowing(240)), input(3.5, flowing(260)),
                            input(4, flowing(270))}
        << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "30 frames/s";
    // A rate is a difference between two looks, so a single one gives dashes, however many frames
    // it counts.
    QTest::newRow("one look: no rate yet")
        << QList<LinkInput>{input(0, flowing(500))} << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "-- frames/s";
    // The skipped total rises from 0 to 7 between the last two looks. That troubles the lamp but
    // leaves the rate at (200 - 100) / 2.
    QTest::newRow("bytes skipped")
        << QList<LinkInput>{input(0, flowing(0)), input(2, flowing(100)), input(4, flowing(200, 7))}
        << LampState::Troubled << "LINK ERRORS"
        << "/dev/ttyUSB0"
        << "50 frames/s";
    QTest::newRow("a step lost") << QList<LinkInput>{input(0, flowing(0)),
                                                     input(4, flowing(200, 0, 1))}
                                 << LampState::Troubled << "LINK ERRORS"
                                 << "/dev/ttyUSB0"
                                 << "50 frames/s";
    // The total of 9 skipped bytes was reached at 1 s and has not risen since, so by 8 s the
    // trouble has worn off. A recent rise counts, not the total.
    QTest::newRow("skipped long ago")
        << QList<LinkInput>{input(0, flowing(10, 3)), input(1, flowing(60, 9)),
                            input(7, flowing(360, 9)), input(8, flowing(410, 9))}
        << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "50 frames/s";
    QTest::newRow("watchdog fired")
        << QList<LinkInput>{input(0, flowing(100)), input(2, flowing(100), 4)} << LampState::Lost
        << "NO CONNECTION"
        << "/dev/ttyUSB0"
        << "0 frames/s";
    // 48 frames came within this second, but the missed ticks win: the link is lost and the rate
    // is 0 instead of 48.
    QTest::newRow("watchdog fired in the second frames came")
        << QList<LinkInput>{input(0, flowing(0)), input(0.5, flowing(40)), input(1, flowing(48), 4)}
        << LampState::Lost << "NO CONNECTION"
        << "/dev/ttyUSB0"
        << "0 frames/s";
    QTest::newRow("nothing since the port opened")
        << QList<LinkInput>{input(0, flowing(0)), input(1, flowing(0), 2)} << LampState::Lost
        << "NO CONNECTION"
        << "/dev/ttyUSB0"
        << "0 frames/s";
    QTest::newRow("no port") << QList<LinkInput>{{0, {}, 5, false, ""}} << LampState::Lost
                             << "NO CONNECTION"
                             << "no port"
                             << "0 frames/s";
    // The capture flag goes before the link's own state: 9 missed ticks and 12 skipped bytes do
    // not change the lamp, and the total of frames stands in place of a rate.
    QTest::newRow("capture shown")
        << QList<LinkInput>{input(0, flowing(100)), {1, flowing(3421, 12), 9, true, "run.bin"}}
        << LampState::Capture << "CAPTURE"
        << "run.bin"
        << "3421 frames";
    // Frames fall from 500 to 20 and skipped bytes from 40 to 0, so the counters have started
    // afresh. The rate is taken from the new start, (120 - 20) / 2 = 50, and the fall does not
    // count as trouble.
    QTest::newRow("port opened again")
        << QList<LinkInput>{input(0, flowing(500, 40)), input(1, flowing(20)),
                            input(3, flowing(120))}
        << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "50 frames/s";
}

void TestBenchModel::lamp()
{
    QFETCH(QList<LinkInput>, samples);
    BenchModel model;
    for (const LinkInput& sample : samples)
        model.sampleLink(sample);
    const LampView view = model.lamp();
    QTEST(view.state, "state");
    QTEST(q(view.word), "word");
    QTEST(q(view.source), "source");
    QTEST(q(view.rate), "rate");
}

// Times are handed in, so the pace is tested without waiting. 10.09 is too soon after 10.0 and
// 10.1 is enough, which places the interval between 0.09 and 0.1 s.
void TestBenchModel::figuresChangeAtAReadablePace()
{
    BenchModel model;
    model.sampleLink(input(0, flowing(1)));
    QVERIFY(model.offerFigures(figures(4300), 10.0));
    QCOMPARE(model.figures()->rpm, 4300);
    // Ten frames in the next tenth of a second: none of them is shown yet.
    for (int i = 1; i < 10; ++i)
        QVERIFY(!model.offerFigures(figures(4300 + 100 * i), 10.0 + i * 0.01));
    QCOMPARE(model.figures()->rpm, 4300);
    // The newest is shown once the interval has passed.
    QVERIFY(model.offerFigures(figures(5200, 7, Polarity::Negative), 10.1));
    QCOMPARE(model.figures()->rpm, 5200);
    QCOMPARE(model.figures()->advance, 7);
    QCOMPARE(q(model.texts().polarity), QStringLiteral("NEGATIVE"));
    // The same figures again change nothing.
    QVERIFY(!model.offerFigures(figures(5200, 7, Polarity::Negative), 11.0));
    // Nothing known: the dashes.
    QVERIFY(model.offerFigures(std::nullopt, 12.0));
    QVERIFY(!model.figures());
}

// The trace hands over its last frame's figures, here of index 3420: even, so positive, and 3420 %
// 20 gives advance 0. The link sample marked as a capture keeps them out of the history.
void TestBenchModel::captureShowsItsLastFrame()
{
    CaptureTrace trace;
    QVERIFY(!trace.last());
    for (int i = 0; i < 3421; ++i) {
        Measurement m;
        m.rpm = 2000 + (i % 40) * 100;
        m.advance = i % 20;
        m.delayUs = 410;
        m.voltLow = 123;
        m.voltHigh = 13;
        m.polarity = i % 2 ? Polarity::Negative : Polarity::Positive;
        trace.add(m);
    }
    QCOMPARE(trace.frames(), std::uint64_t{3421});
    BenchModel model;
    model.sampleLink({0, flowing(3421), 0, true, "run.bin"});
    QVERIFY(model.offerFigures(trace.last(), 0));
    const FigureTexts t = model.texts();
    QCOMPARE(q(t.rpm), QStringLiteral("4000"));  // the last frame's, 3420 % 40 = 20
    QCOMPARE(q(t.advance), QStringLiteral("0\u00b0"));
    QCOMPARE(q(t.voltLow), QStringLiteral("L 12.3 V"));
    QCOMPARE(q(t.polarity), QStringLiteral("POSITIVE"));
    QVERIFY(model.history().empty());  // a capture has no time to plot
    QCOMPARE(model.lamp().state, LampState::Capture);
}

// The frame number goes in as the speed, so a kept point tells which frame it came from. Keeping
// every third frame would still leave MaxPoints + 6 points; every fourth leaves about three
// quarters of MaxPoints, hence the spacing of 4.
void TestBenchModel::captureTraceThinsEvenly()
{
    CaptureTrace trace;
    const int frames = 3 * int(CaptureTrace::MaxPoints) + 17;
    for (int i = 1; i <= frames; ++i) {
        Measurement m;
        m.rpm = i;
        trace.add(m);
    }
    const auto& points = trace.points();
    QVERIFY(points.size() <= CaptureTrace::MaxPoints);
    QVERIFY(points.size() > CaptureTrace::MaxPoints / 2);
    QCOMPARE(points.front().seconds, 1.0);
    const double spacing = points[1].seconds - points[0].seconds;
    QCOMPARE(spacing, 4.0);
    for (std::size_t i = 1; i < points.size(); ++i) {
        QCOMPARE(points[i].seconds - points[i - 1].seconds, spacing);
        QCOMPARE(double(points[i].rpm), points[i].seconds);
    }
    QVERIFY(points.back().seconds > frames - spacing);
}

// The marker follows the bins the table files, with bin = rpm / 100: 1000 rpm is bin 10 and has
// one, 900 and 25100 have none. Where shown is false, the bin and advance columns are fillers that
// are not compared.
void TestBenchModel::marker_data()
{
    QTest::addColumn<int>("rpm");  // -1: nothing known
    QTest::addColumn<int>("figure");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("advance");
    QTest::newRow("4300 rpm") << 4300 << 5 << true << 43 << 5;
    QTest::newRow("odd bin") << 4100 << -3 << true << 41 << -3;
    QTest::newRow("first filed bin") << 1000 << 2 << true << 10 << 2;
    QTest::newRow("idle below the table") << 900 << 2 << false << 0 << 0;
    QTest::newRow("above the table") << 25100 << 2 << false << 0 << 0;
    QTest::newRow("nothing known") << -1 << 0 << false << 0 << 0;
}

void TestBenchModel::marker()
{
    QFETCH(int, rpm);
    QFETCH(int, figure);
    BenchModel model;
    model.sampleLink(input(0, flowing(5)));
    // Wrapping the figures in std::optional gives both branches a common type; std::nullopt does
    // not convert to FrameFigures.
    model.offerFigures(rpm < 0 ? std::nullopt : std::optional(figures(rpm, figure)), 0);
    const auto marker = model.marker();
    QTEST(marker.has_value(), "shown");
    if (marker) {
        QTEST(marker->bin, "bin");
        QTEST(int(marker->advance), "advance");
    }
}

void TestBenchModel::historyAndTrail()
{
    BenchModel model;
    std::uint64_t frames = 0;
    // 40 s of frames, five looks a second, the speed climbing 10 rpm a look.
    for (int i = 0; i <= 200; ++i) {
        const double t = i * 0.2;
        // The count has to rise from look to look, as a look without new frames adds no point.
        frames += 17;
        model.sampleLink(input(t, flowing(frames)));
        model.offerFigures(figures(2000 + 10 * i), t);
    }
    QVERIFY(model.history().front().seconds >= 40 - HistorySeconds);
    QCOMPARE(model.history().back().rpm, 4000);
    QCOMPARE(int(model.history().size()), 151);  // 30 s at five a second, both ends in
    const auto trail = model.trail();
    // The trail is the last 3 s of the history, both ends in: 3 / 0.2 + 1 = 16 points.
    QCOMPARE(int(trail.size()), 16);
    QCOMPARE(trail.back().rpm, 4000);
    // Frames stop: the looks add nothing to the history, the lamp goes red.
    for (int i = 1; i <= 10; ++i) {
        // The missed ticks go up to 4 only after the fifth look, but the history stands still from
        // the first, because the frame count no longer rises.
        model.sampleLink(input(40 + i * 0.2, flowing(frames), i > 5 ? 4 : 1));
        model.offerFigures(figures(4000), 40 + i * 0.2);
    }
    QCOMPARE(model.history().back().seconds, 40.0);
    QVERIFY(model.lost());
    model.clear();
    QVERIFY(model.history().empty());
    QVERIFY(!model.figures());
}

// What was measured before the bench view opened: the last 30 s of it, the view's own looks
// added after.
void TestBenchModel::historyKeptWhileClosed()
{
    FigureHistory kept;
    for (int i = 0; i <= 400; ++i)
        kept.add(i * 0.1, figures(2000 + i));
    const auto points = kept.points(40.0);
    QCOMPARE(points.front().seconds, 10.0);
    QCOMPARE(points.back().rpm, 2400);
    BenchModel model;
    model.sampleLink(input(40.0, flowing(900)));
    model.seedHistory(points);
    QCOMPARE(model.history().size(), points.size());
    // Seeded points count for the trail at once: 3 s of points 0.1 s apart, both ends in, are 31.
    QCOMPARE(int(model.trail().size()), 31);
    model.sampleLink(input(40.1, flowing(905)));
    model.offerFigures(figures(2500), 40.1);
    QCOMPARE(model.history().back().rpm, 2500);
    // The 30 s window moves on with the new point, from 10.0 to 10.1, so the oldest seeded point
    // drops out.
    QCOMPARE(model.history().front().seconds, 10.1);
    kept.clear();
    QVERIFY(kept.points(40.0).empty());
}

// This main starts a QCoreApplication only, so the tests run without a display. The .moc include
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBenchModel)
#include "tst_benchmodel.moc"
