// The bench view's model: the figures it shows from a status line, the lamp for the states of
// the link, the pace at which the figures change, the marker and the history of the strip.
#include "core/AdvanceTable.h"
#include "core/BenchModel.h"

#include <QTest>

#include <string>

namespace {

// Drives the bench view's model with made-up link counters and status lines, with no port or
// window behind it. The helpers build the samples; a test hands them to sampleLink, offers a
// status line with offerStatus where figures matter, and then reads back the lamp, figures,
// marker, history or trail. Time is a plain number of seconds passed in with each call, so the
// tests state the pace themselves and never wait. The parsing and formatting of a status line are
// checked without a model.
LinkCounters flowing(std::uint64_t frames, std::uint64_t skipped = 0, std::uint64_t lost = 0)
{
    LinkCounters c;
    c.framesDecoded = frames;
    // A frame counts as 11 bytes, and skipped bytes come on top: 200 frames with 7 skipped make
    // 2207 bytes received.
    c.bytesReceived = 11 * frames + skipped;
    c.bytesSkipped = skipped;
    c.stepsLost = lost;
    // The step is found once at the start and once more after each loss, so these counters
    // describe a link that has recovered.
    c.stepsFound = 1 + lost;
    return c;
}

LinkInput input(double seconds, const LinkCounters& counters, std::int32_t missed = 0)
{
    // The false marks a live port; the capture samples below set it to true and give a file name
    // as the source.
    return {seconds, counters, missed, false, "/dev/ttyUSB0"};
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// Qt keeps test data in variants, so the enum has to be known to its meta-type system before it
// can be a column.
Q_DECLARE_METATYPE(LampState)

class TestBenchModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusLine_data();
    void statusLine();
    void lamp_data();
    void lamp();
    void figuresChangeAtAReadablePace();
    void captureFallsBackOnTheTable();
    void marker_data();
    void marker();
    void historyAndTrail();
};

void TestBenchModel::statusLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QStringList>("texts");  // rpm, advance, delay, L, H, polarity
    QTest::newRow("positive") << "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v" << true
                              << QStringList{"4300",     "5\u00b0", "281 \u00b5s",
                                             "L 12.5 V", "H 14 V",  "POSITIVE"};
    QTest::newRow("no polarity, negative advance")
        << "RPM = 4300, 702uS, -6deg, L12v, H14v" << true
        << QStringList{"4300", "-6\u00b0", "702 \u00b5s", "L 12 V", "H 14 V", ""};
    QTest::newRow("negative, small volts")
        << "NEGATIVE, RPM = 25100, 7uS, 12deg, L0.5v, H0v" << true
        << QStringList{"25100", "12\u00b0", "7 \u00b5s", "L 0.5 V", "H 0 V", "NEGATIVE"};
    // A line without figures still has texts to show: each figure turns into dashes with its unit
    // kept, and the polarity is empty.
    QTest::newRow("watchdog") << "NO CONNECTION" << false
                              << QStringList{"----",     "--\u00b0", "--- \u00b5s",
                                             "L --.- V", "H -- V",   ""};
    QTest::newRow("capture") << "CAPTURE run.bin: 3421 frames" << false << QStringList{};
    // A line is taken as a whole or not at all: a missing last field, or one character too many as
    // in the next row, gives no figures.
    QTest::newRow("cut short") << "RPM = 4300, 281uS, 5deg, L12.5v" << false << QStringList{};
    QTest::newRow("trailing text")
        << "RPM = 4300, 281uS, 5deg, L12.5v, H14v!" << false << QStringList{};
}

void TestBenchModel::statusLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    QFETCH(QStringList, texts);
    const auto figures = parseStatusLine(line.toStdString());
    QCOMPARE(figures.has_value(), parsed);
    // Rows with an empty list only check that the line is refused.
    if (texts.isEmpty())
        return;
    const FigureTexts t = figureTexts(figures);
    QCOMPARE((QStringList{q(t.rpm), q(t.advance), q(t.delay), q(t.voltLow), q(t.voltHigh),
                          q(t.polarity)}),
             texts);
}

void TestBenchModel::lamp_data()
{
    QTest::addColumn<QList<LinkInput>>("samples");
    QTest::addColumn<LampState>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rate");
    // The rate comes from the growth of the frame counter over time: 100 frames in 2 s and 250 in
    // 5 s both make 50 frames/s.
    QTest::newRow("frames flowing")
        << QList<LinkInput>{input(0, flowing(0)), input(2, flowing(100)), input(5, flowing(250))}
        << LampState::Live << "LINK OK"
        << "/dev/ttyUSB0"
        << "50 frames/s";
    QTest::newRow("bytes skipped")
        << QList<LinkInput>{input(0, flowing(0)), input(2, flowing(100)), input(4, flowing(200, 7))}
        << LampState::Troubled << "LINK ERRORS"
        << "/dev/ttyUSB0"
        << "50 frames/s";
    // The step was found again and frames arrive at full rate, yet the loss alone is enough for
    // the troubled state.
    QTest::newRow("a step lost") << QList<LinkInput>{input(0, flowing(0)),
                                                     input(4, flowing(200, 0, 1))}
                                 << LampState::Troubled << "LINK ERRORS"
                                 << "/dev/ttyUSB0"
                                 << "50 frames/s";
    // The skipped bytes rise from 3 to 9 at second 1 and then stand still. By second 8 that rise
    // is too old to count, so the lamp judges recent growth and not the total.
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
    QTest::newRow("nothing since the port opened")
        << QList<LinkInput>{input(0, flowing(0)), input(1, flowing(0), 2)} << LampState::Lost
        << "NO CONNECTION"
        << "/dev/ttyUSB0"
        << "0 frames/s";
    // With an empty source the view says "no port" instead of showing a blank.
    QTest::newRow("no port") << QList<LinkInput>{{0, {}, 5, false, ""}} << LampState::Lost
                             << "NO CONNECTION"
                             << "no port"
                             << "0 frames/s";
    // A capture is not judged as a link: 12 skipped bytes and a missed count of 9 leave the state
    // alone, and the rate text gives the total number of frames.
    QTest::newRow("capture shown")
        << QList<LinkInput>{input(0, flowing(100)), {1, flowing(3421, 12), 9, true, "run.bin"}}
        << LampState::Capture << "CAPTURE"
        << "run.bin"
        << "3421 frames";
    // The counters start again from a lower value, 500 down to 20. The rate must come from the
    // samples after the drop, (120 - 20) / 2 = 50, and the 40 bytes skipped before it must not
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
    // The order matters, as the model compares each sample with earlier ones; the lamp is read
    // only after the last.
    for (const LinkInput& sample : samples)
        model.sampleLink(sample);
    const LampView view = model.lamp();
    QTEST(view.state, "state");
    QTEST(q(view.word), "word");
    QTEST(q(view.source), "source");
    QTEST(q(view.rate), "rate");
}

void TestBenchModel::figuresChangeAtAReadablePace()
{
    BenchModel model;
    model.sampleLink(input(0, flowing(1)));
    // The return value tells whether the shown figures changed. The first line is shown at once,
    // as there is nothing on display to hold steady.
    QVERIFY(model.offerStatus("RPM = 4300, 281uS, 5deg, L12.5v, H14v", std::nullopt, 10.0));
    QCOMPARE(model.figures()->rpm, 4300);
    // Ten lines in the next tenth of a second: none of them is shown yet.
    for (int i = 1; i < 10; ++i) {
        // These lines come at 10.01 to 10.09 s with 4400 to 5200 rpm, all within a tenth of a
        // second of the one on display.
        const std::string line =
            "RPM = " + std::to_string(4300 + 100 * i) + ", 281uS, 5deg, L12.5v, H14v";
        QVERIFY(!model.offerStatus(line, std::nullopt, 10.0 + i * 0.01));
    }
    QCOMPARE(model.figures()->rpm, 4300);
    // The newest is shown once the interval has passed.
    QVERIFY(model.offerStatus("RPM = 5200, 281uS, 7deg, L12.5v, H14v", std::nullopt, 10.1));
    QCOMPARE(model.figures()->rpm, 5200);
    QCOMPARE(model.figures()->advance, 7);
    // The same figures again change nothing.
    QVERIFY(!model.offerStatus("RPM = 5200, 281uS, 7deg, L12.5v, H14v", std::nullopt, 11.0));
    // The watchdog's text leaves the last figures up, whatever the table's last bin says.
    AdvanceTable table;
    // Bin 80 would read as 8000 rpm, so a wrongly used fallback would show up against the 5200
    // below.
    table.FileBin(80, 300, 20, 120, 14);
    QVERIFY(!model.offerStatus("NO CONNECTION", lastBinFigures(table.readAll()), 12.0));
    QCOMPARE(model.figures()->rpm, 5200);
}

void TestBenchModel::captureFallsBackOnTheTable()
{
    AdvanceTable table;
    table.FileBin(57, 410, 9, 123, 13);
    BenchModel model;
    model.sampleLink({0, flowing(3421), 0, true, "run.bin"});
    // This status line holds no figures, so they come from the table's last bin: bin 57 gives 5700
    // rpm, and a low voltage of 123 tenths gives 12.3 V. The cells carry no polarity, so that text
    // stays empty.
    QVERIFY(model.offerStatus("CAPTURE run.bin: 3421 frames", lastBinFigures(table.readAll()), 0));
    const FigureTexts t = model.texts();
    QCOMPARE(q(t.rpm), QStringLiteral("5700"));
    QCOMPARE(q(t.advance), QStringLiteral("9\u00b0"));
    QCOMPARE(q(t.voltLow), QStringLiteral("L 12.3 V"));
    QCOMPARE(q(t.polarity), QString());
    QVERIFY(model.history().empty());  // a capture has no time to plot
    // A table with nothing filed offers no figures to fall back on.
    QVERIFY(!lastBinFigures(AdvanceTable().readAll()));
}

void TestBenchModel::marker_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("advance");
    QTest::newRow("4300 rpm") << "RPM = 4300, 281uS, 5deg, L12.5v, H14v" << true << 43 << 5;
    QTest::newRow("odd bin") << "RPM = 4100, 281uS, -3deg, L12.5v, H14v" << true << 41 << -3;
    QTest::newRow("first filed bin") << "RPM = 1000, 281uS, 2deg, L12.5v, H14v" << true << 10 << 2;
    // The bin is the speed divided by 100, so 900 rpm would be bin 9, below the first filed bin,
    // and 25100 would be bin 251, past the last. Neither gets a marker, rather than one pushed to
    // the edge.
    QTest::newRow("idle below the table")
        << "RPM = 900, 281uS, 2deg, L12.5v, H14v" << false << 0 << 0;
    QTest::newRow("above the table") << "RPM = 25100, 281uS, 2deg, L12.5v, H14v" << false << 0 << 0;
    QTest::newRow("nothing known") << "NO CONNECTION" << false << 0 << 0;
}

void TestBenchModel::marker()
{
    QFETCH(QString, line);
    BenchModel model;
    model.sampleLink(input(0, flowing(5)));
    model.offerStatus(line.toStdString(), std::nullopt, 0);
    const auto marker = model.marker();
    QTEST(marker.has_value(), "shown");
    // Without a marker the bin and advance columns hold mere fillers and are not compared.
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
        // The counter has to grow at each look, because a look without new frames adds nothing to
        // the history.
        frames += 17;
        model.sampleLink(input(t, flowing(frames)));
        model.offerStatus("RPM = " + std::to_string(2000 + 10 * i) + ", 281uS, 5deg, L12v, H14v",
                          std::nullopt, t);
    }
    // The looks span 40 s, so the oldest points must have been dropped by now.
    QVERIFY(model.history().front().seconds >= 40 - HistorySeconds);
    QCOMPARE(model.history().back().rpm, 4000);
    QCOMPARE(int(model.history().size()), 151);  // 30 s at five a second, both ends in
    const auto trail = model.trail();
    // Sixteen points at five a second span 3 s with both ends counted; the trail ends at the
    // newest point, like the history.
    QCOMPARE(int(trail.size()), 16);
    QCOMPARE(trail.back().rpm, 4000);
    // Frames stop: the looks add nothing to the history, the lamp goes red.
    for (int i = 1; i <= 10; ++i) {
        // The frame counter stands still while the missed count goes from 1 to 4 at the sixth
        // look. The status line goes on repeating the old figures, so only the counters show that
        // the link is gone.
        model.sampleLink(input(40 + i * 0.2, flowing(frames), i > 5 ? 4 : 1));
        model.offerStatus("RPM = 4000, 281uS, 5deg, L12v, H14v", std::nullopt, 40 + i * 0.2);
    }
    QCOMPARE(model.history().back().seconds, 40.0);
    QVERIFY(model.lost());
    // Clearing drops the shown figures along with the history.
    model.clear();
    QVERIFY(model.history().empty());
    QVERIFY(!model.figures());
}

QTEST_GUILESS_MAIN(TestBenchModel)
#include "tst_benchmodel.moc"
