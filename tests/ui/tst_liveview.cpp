// The live views fed through a real port: frames written to a pseudo-terminal reach the status
// line at once and the grid on the next tick; the watchdog; closing while a sensor streams.
#include "core/Measurement.h"
#include "core/ProcessState.h"
#include "core/SensorFrame.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/FrameText.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/WindowOnPty.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit4.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

const QString Typical = QStringLiteral("RPM = 4300, 281uS, 5deg, L12.5v, H14v");

// Period 10000 and delay 200 at sensor position 12: bin 43, 281 us, 5 degrees.
std::array<std::uint8_t, FrameSize> typicalFrame()
{
    return frameBytes(500, 500, 200, 10000);
}

// Counts the queued calls that reach an object.
class MetaCallCounter : public QObject {
public:
    int calls = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

}  // namespace

class TestLiveView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frameShowsAtOnceAndReachesGridOnNextTick();
    void watchdogThroughThePort();
    void burstQueuesOneHandOverAndShowsTheNewest();
    void decimalPointUnderACommaLocale();
    void closingWhileTheSimulatorStreams();
    void thirteenVoltsFromTheSimulatorShowStatusLines();
    void unopenablePortShowsThePortError();

private:
    // A window on a fresh pseudo-terminal, shown, its port open, ticks driven by hand.
    void openWindow();
    bool send(const std::array<std::uint8_t, FrameSize>& frame)
    {
        return m_pty->write(std::span<const std::uint8_t>(frame));
    }

    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
};

void TestLiveView::initTestCase()
{
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

void TestLiveView::init()
{
    MissedTicks.store(0);
}

void TestLiveView::cleanup()
{
    m_windows.reset();
    m_window = nullptr;
    m_pty.reset();
    QLocale::setDefault(QLocale::c());
}

void TestLiveView::openWindow()
{
    openWindowOnPty(m_pty, m_windows, m_window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_pty->hasListener());
}

void TestLiveView::frameShowsAtOnceAndReachesGridOnNextTick()
{
    openWindow();
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));
    QVERIFY(send(typicalFrame()));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), Typical, 30000);
    QCOMPARE(MissedTicks.load(), 0);
    // No tick has run: the grid still waits.
    const int row = gridRowOfBin(43);
    QCOMPARE(row, 34);
    QVERIFY(m_window->cellText(1, row).isEmpty());

    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(0, row), QStringLiteral("4300"));
    QCOMPARE(m_window->cellText(1, row), QStringLiteral("281"));
    QCOMPARE(m_window->cellText(2, row), QStringLiteral("5"));
    QCOMPARE(m_window->cellText(3, row), QStringLiteral("12.5"));
    QCOMPARE(m_window->cellText(4, row), QStringLiteral("14"));
    QCOMPARE(m_window->Panel1->text(), Typical);
}

void TestLiveView::watchdogThroughThePort()
{
    openWindow();
    QVERIFY(send(typicalFrame()));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), Typical, 30000);
    for (int tick = 1; tick <= 3; ++tick) {
        m_window->Timer1Timer();
        QCOMPARE(m_window->Panel1->text(), Typical);
    }
    m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));

    // Filed while the views are suspended: it does not show.
    Table.FileBin(60, 777, 9, 131, 14);
    m_window->Timer1Timer();
    QVERIFY(m_window->cellText(1, gridRowOfBin(60)).isEmpty());
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));

    // The next frame brings the status line back at once and the refresh with the next tick.
    const auto next = frameBytes(500, 700, 210, 10000, 131, 15);
    QVERIFY(send(next));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(next), 30000);
    QVERIFY(statusOf(next).startsWith(QLatin1String("NEGATIVE, RPM = 4300")) ||
            statusOf(next).startsWith(QLatin1String("POSITIVE, RPM = 4300")));
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(1, gridRowOfBin(60)), QStringLiteral("777"));
    QCOMPARE(m_window->cellText(3, gridRowOfBin(43)), QStringLiteral("13.1"));
}

void TestLiveView::burstQueuesOneHandOverAndShowsTheNewest()
{
    openWindow();
    std::vector<std::uint8_t> burst;
    std::array<std::uint8_t, FrameSize> last{};
    for (int i = 0; i < 40; ++i) {
        last = frameBytes(500, 500, static_cast<std::uint16_t>(150 + i), 10000);
        appendFrame(burst, last);
    }
    MetaCallCounter counter;
    m_window->installEventFilter(&counter);
    QVERIFY(m_pty->write(burst));
    // The UI thread stays busy while the reader decodes the whole burst.
    const std::uint16_t lastDelay = delayMicroseconds(189);
    QDeadlineTimer deadline(5000);
    while (Table.readBin(43).delay != lastDelay && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(Table.readBin(43).delay, lastDelay);

    QCoreApplication::processEvents();
    QCOMPARE(counter.calls, 1);
    QCOMPARE(m_window->Panel1->text(), statusOf(last));
    m_window->removeEventFilter(&counter);
}

void TestLiveView::decimalPointUnderACommaLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    openWindow();
    QVERIFY(send(frameBytes(500, 500, 200, 10000, 125, 14)));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->Panel1->text().contains(QLatin1String(", L12.5v, ")), 30000);
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(3, gridRowOfBin(43)), QStringLiteral("12.5"));
}

void TestLiveView::closingWhileTheSimulatorStreams()
{
    QProcess sim;
    sim.start(QStringLiteral(SIM_PATH), {QStringLiteral("--profile"), QStringLiteral("sweep")});
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    m_windows = std::make_unique<ProgramWindows>(QStringList(), device);
    m_window = m_windows->window();
    m_window->Timer1->start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->Panel1->text().startsWith(QLatin1String("POSITIVE")), 30000);

    QVERIFY(m_window->close());
    QVERIFY(!m_window->port().Connected());
    const QString shown = m_window->Panel1->text();
    // The tick still runs in a closed window and counts up; only the reader's reset to 0 is
    // looked for, so the tick is stopped rather than raced.
    m_window->Timer1->stop();
    Table.ClearTable();
    MissedTicks.store(50);
    // Nothing may arrive from here on; the wait gives a reader left running time to show it.
    QTest::qWait(300);
    QCOMPARE(MissedTicks.load(), 50 + 0);
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin)
        QVERIFY(!Table.readBin(bin).filled());
    QCOMPARE(m_window->Panel1->text(), shown);

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestLiveView::thirteenVoltsFromTheSimulatorShowStatusLines()
{
    // A charging 12 V system reads 13 V: every frame carries a 13 just before its CR. About
    // four seconds of frames, back to back.
    QProcess sim;
    sim.start(QStringLiteral(SIM_PATH),
              {"--rpm", "4300", "--advance", "5", "--volt-high", "13", "--count", "350"});
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    m_windows = std::make_unique<ProgramWindows>(QStringList(), device);
    m_window = m_windows->window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    const QString line = QStringLiteral("POSITIVE, RPM = 4300, 272uS, 5deg, L12.5v, H13v");

    // Ticks by hand, each once a frame has come since the last one: the watchdog never gets
    // past one missed tick, so the panel shows the status line, never "NO CONNECTION".
    for (int tick = 0; tick < 8; ++tick) {
        MissedTicks.store(3);
        QTRY_COMPARE_WITH_TIMEOUT(MissedTicks.load(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), line, 10000);
        m_window->Timer1Timer();
        QCOMPARE(m_window->Panel1->text(), line);
        QTest::qWait(250);
    }
    m_window->Timer1Timer();
    QCOMPARE(m_window->cellText(4, gridRowOfBin(43)), QStringLiteral("13"));

    // Every frame the simulator sent reached the decoder, but for a few while the reader
    // first found them.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->port().linkCounters().bytesReceived,
                              std::uint64_t(350 * FrameSize), 20000);
    QVERIFY(m_window->port().linkCounters().framesDecoded >= 350 - 6);

    QVERIFY(m_window->close());
    QVERIFY(sim.waitForFinished(10000));
}

void TestLiveView::unopenablePortShowsThePortError()
{
    m_windows =
        std::make_unique<ProgramWindows>(QStringList(), QStringLiteral("/nonexistent/ttyNone"));
    m_window = m_windows->window();
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == Form4, 30000);
        shown = true;
        Form4->reject();
    });
    m_window->show();
    QVERIFY(shown);
    QVERIFY(!m_window->port().Connected());
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
