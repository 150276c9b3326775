// Link health on the status panel's tooltip: the counters shown are the framer's for the same
// bytes, live and for a capture, refreshed on the tick also while the panel says NO CONNECTION;
// the frame rate covers the last few seconds.
#include "core/FrameSync.h"
#include "core/ProcessState.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ProgramWindows.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/LinkHealth.h"
#include "ui/widgets/OpenDialog.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <vector>

namespace {

// Frames with 13 in their data, a dropped byte, and garbage: every counter has work to do.
std::vector<std::uint8_t> roughStream()
{
    // The 120 frames differ in their third count, 200 to 319, while the 13 sits in all of them. A
    // 13 is also the CR that ends a frame, so a framer cannot take each 13 it meets for a frame's
    // end.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 120; ++i) {
        auto frame = frameBytes(500, 500, static_cast<std::uint16_t>(200 + i), 10000, 125, 13);
        if (i == 40) {
            // The two inserts leave out the byte at index 5, so frame 40 arrives one byte short
            // and the framer has to find its step again among the frames after it.
            bytes.insert(bytes.end(), frame.begin(), frame.begin() + 5);
            bytes.insert(bytes.end(), frame.begin() + 6, frame.end());
        } else {
            appendFrame(bytes, frame);
        }
        // Eight bytes that belong to no frame, three of them 13, follow the whole frame 80.
        // Together with the dropped byte the stream is 120 * FrameSize + 7 bytes long.
        if (i == 80) {
            for (std::uint8_t b : {13, 13, 9, 200, 13, 1, 2, 3})
                bytes.push_back(b);
        }
    }
    return bytes;
}

// Takes the expected values from a fresh FrameSync fed the whole stream in one call, not from
// numbers written down here. The callback is empty because only the counters matter. A port may
// get the same bytes in several reads, so comparing with it also demands that the counters do not
// depend on how the stream is cut.
LinkCounters framerCounters(const std::vector<std::uint8_t>& bytes)
{
    FrameSync framer;
    framer.feed(bytes, [](std::span<const std::uint8_t, FrameSize>) {});
    return framer.counters();
}

// Builds the block of lines that the tests look for inside the tooltip, so labels, order and line
// breaks must match the program's text exactly. The plain %1 to %6 put no group separators into
// large numbers.
QString countersLines(const LinkCounters& c)
{
    return QStringLiteral(
               "Frames decoded: %1\nBytes skipped: %2\nSteps lost: %3, found: %4\n"
               "Bytes dropped: %5\nBytes received: %6")
        .arg(c.framesDecoded)
        .arg(c.bytesSkipped)
        .arg(c.stepsLost)
        .arg(c.stepsFound)
        .arg(c.bytesDropped)
        .arg(c.bytesReceived);
}

// One reading for the rate: the time, and the total of frames decoded up to then, not the frames
// since the reading before.
struct Sample {
    double seconds;
    std::uint64_t frames;
};

}  // namespace

// QTest carries column values through QMetaType. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<Sample>)

class TestLinkHealth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void rateOverTheLastSeconds_data();
    void rateOverTheLastSeconds();
    void liveTooltipShowsTheFramersCounters();
    void captureTooltipShowsItsCounters();
    void tooltipSaysWhenTheFramerWaitsOnAnAmbiguousStream_data();
    void tooltipSaysWhenTheFramerWaitsOnAnAmbiguousStream();
};

void TestLinkHealth::initTestCase()
{
    prepareApplication();
}

// Runs before each test and each data row. The count is shared by the whole process and goes up
// with the ticks, so without the reset one test's silence would count in the next.
void TestLinkHealth::init()
{
    MissedTicks.store(0);
}

void TestLinkHealth::rateOverTheLastSeconds_data()
{
    QTest::addColumn<std::vector<Sample>>("samples");
    QTest::addColumn<double>("rate");
    // Readings every half second from 0 to 10 s, each 43 frames further: 43 / 0.5 is 86 a second,
    // and the last total is 860.
    std::vector<Sample> steady;
    for (int tick = 0; tick <= 20; ++tick)
        steady.push_back({tick * 0.5, std::uint64_t(tick * 43)});
    QTest::newRow("87 a second") << steady << 86.0;
    // The total stays at 860 from 10.5 s to 16 s. The last 5 s begin at 11 s, after the final
    // frame, so the rate has to fall to exactly 0.
    std::vector<Sample> stopped = steady;
    for (int tick = 21; tick <= 32; ++tick)
        stopped.push_back({tick * 0.5, steady.back().frames});
    QTest::newRow("silent for six seconds") << stopped << 0.0;
    // Silence from 10.5 s to 13 s. The total was 688 at 8 s and is 860 at 13 s: 172 frames over 5
    // s give 34.4 a second.
    std::vector<Sample> slowing = steady;
    for (int tick = 21; tick <= 26; ++tick)
        slowing.push_back({tick * 0.5, steady.back().frames});
    // The last 5 s: 2 s at 86 a second, then 3 s of silence.
    QTest::newRow("silent for three seconds") << slowing << 86.0 * 2 / 5;
    // The total falls from 860 to 10, as when a port is opened again. Readings from before the
    // fall must not count: (30 - 10) frames in 0.5 s make 40 a second.
    std::vector<Sample> reopened = steady;
    reopened.push_back({10.5, 10});
    reopened.push_back({11.0, 30});
    QTest::newRow("counters started again") << reopened << 40.0;
    // A single reading spans no time, so the rate is 0 however large its total is.
    QTest::newRow("one sample") << std::vector<Sample>{{1.0, 500}} << 0.0;
}

void TestLinkHealth::rateOverTheLastSeconds()
{
    QFETCH(std::vector<Sample>, samples);
    QFETCH(double, rate);
    // A new object for each row, fed oldest reading first; a reading left over from another row
    // would shift the window.
    LinkHealth health;
    for (const Sample& sample : samples) {
        LinkCounters counters;
        counters.framesDecoded = sample.frames;
        health.sample(counters, sample.seconds);
    }
    QVERIFY2(qAbs(health.framesPerSecond() - rate) < 1e-9,
             qPrintable(QString::number(health.framesPerSecond())));
}

void TestLinkHealth::liveTooltipShowsTheFramersCounters()
{
    PseudoTerminal pty;
    ProgramWindows windows(QStringList(), QString::fromStdString(pty.slavePath()));
    TForm1* window = windows.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->port().Connected());
    // A tick before any byte has come: the tooltip already lists the counters, all of them zero.
    window->Timer1Timer();
    QVERIFY(window->Panel1->toolTip().contains(countersLines(LinkCounters{})));

    const std::vector<std::uint8_t> bytes = roughStream();
    const LinkCounters expected = framerCounters(bytes);
    // Makes sure the stream really upsets the framer; with these counts at zero the comparisons
    // below would prove little.
    QVERIFY(expected.stepsLost > 0 && expected.bytesSkipped > 0);
    QVERIFY(pty.write(bytes));
    // The bytes arrive some time after the write, so the test waits for the full length before it
    // compares the other counters.
    QTRY_COMPARE_WITH_TIMEOUT(window->port().linkCounters().bytesReceived,
                              std::uint64_t(bytes.size()), 5000);
    QCOMPARE(window->port().linkCounters(), expected);
    // Refreshed on every tick, also once the panel says NO CONNECTION.
    for (int tick = 0; tick < 6; ++tick)
        window->Timer1Timer();
    QCOMPARE(window->Panel1->text(), QStringLiteral("NO CONNECTION"));
    const QString tip = window->Panel1->toolTip();
    QVERIFY2(tip.contains(countersLines(expected)), qPrintable(tip));
    // Only the label is looked for, as the figure depends on how fast the test itself runs.
    QVERIFY2(tip.contains(QStringLiteral("Frames per second (last 5 s): ")), qPrintable(tip));
    QVERIFY2(tip.startsWith(QStringLiteral("Link on %1 since it opened\n")
                                .arg(QString::fromStdString(pty.slavePath()))),
             qPrintable(tip));

    // With the tip open over the panel, a tick shows the new counters in it at once.
    const QPoint centre = window->Panel1->rect().center();
    QTest::mouseMove(window->Panel1, centre);
    QTRY_VERIFY(window->Panel1->underMouse());
    QToolTip::showText(window->Panel1->mapToGlobal(centre), tip, window->Panel1);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(pty.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(window->port().linkCounters().bytesReceived,
                              std::uint64_t(2 * bytes.size()), 5000);
    window->Timer1Timer();
    // The old text must be gone first; otherwise the next comparison would also hold if the tick
    // had changed nothing.
    QVERIFY(window->Panel1->toolTip() != tip);
    QCOMPARE(QToolTip::text(), window->Panel1->toolTip());
    // The tip is closed so that it does not stay open into the next test.
    QToolTip::hideText();
}

void TestLinkHealth::captureTooltipShowsItsCounters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rough.bin"));
    const std::vector<std::uint8_t> bytes = roughStream();
    writeBytes(path,
               QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    ProgramWindows windows;
    TForm1* window = windows.window();
    // The command asks for its file while it is triggered, so the answer is set before and taken
    // away after, and does not outlast this test.
    OpenDialog::setAnswer([path](const OpenDialog&) { return std::optional<QString>(path); });
    window->OpenCapture1->trigger();
    OpenDialog::setAnswer({});
    window->Timer1Timer();
    const QString tip = window->Panel1->toolTip();
    // The first line names the file without its directory.
    QVERIFY2(tip.startsWith(QStringLiteral("Capture rough.bin\n")), qPrintable(tip));
    QVERIFY2(tip.contains(countersLines(framerCounters(bytes))), qPrintable(tip));
}

void TestLinkHealth::tooltipSaysWhenTheFramerWaitsOnAnAmbiguousStream_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("stream");
    QTest::addColumn<bool>("ambiguous");
    // At 13 V these counts read one byte early make a possible frame too.
    std::vector<std::uint8_t> twins;
    // The same frame ten times over repeats the second reading as well, so no later frame settles
    // which of the two is right.
    for (int i = 0; i < 10; ++i)
        appendFrame(twins, frameBytes(100, 200, 1282, 10000, 125, 13));
    QTest::newRow("twins") << twins << true;
    QTest::newRow("rough but clear") << roughStream() << false;
}

void TestLinkHealth::tooltipSaysWhenTheFramerWaitsOnAnAmbiguousStream()
{
    QFETCH(std::vector<std::uint8_t>, stream);
    QFETCH(bool, ambiguous);
    const LinkCounters counters = framerCounters(stream);
    // The framer's own flag is checked first; if it is wrong, the fault is not in the texts below.
    QCOMPARE(counters.ambiguous, ambiguous);
    const QString line = QString::fromUtf16(AmbiguousLine);
    LinkHealth health;
    // In a port's text the rate follows the ambiguous line, so this holds for both rows and the
    // line is looked for with contains. A capture's text has no rate after it, and there the line
    // itself comes last.
    QCOMPARE(health.portText(QStringLiteral("/dev/ttyUSB0"), counters).endsWith(line),
             false);  // the rate comes last
    QCOMPARE(health.portText(QStringLiteral("/dev/ttyUSB0"), counters).contains(line), ambiguous);
    QCOMPARE(LinkHealth::captureText(QStringLiteral("run.bin"), counters).endsWith(line),
             ambiguous);
}

QTEST_MAIN(TestLinkHealth)
#include "tst_linkhealth.moc"
