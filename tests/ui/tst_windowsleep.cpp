// The main window asleep while it cannot be seen: behind the bench view full screen on its
// screen, or minimised, its grid, chart and panel are neither refreshed nor painted while
// frames arrive, the table fills and the bench view goes on; the moment it can be seen again
// they show the table and the newest status line. Seen, it refreshes as it always did.
#include "core/CellText.h"
#include "core/ProcessState.h"
#include "core/StatusText.h"
#include "tests/common/BenchViewOpen.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/WindowOnPty.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/bench/BenchDigits.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/TextGrid.h"
#include "ui/widgets/WindowSleep.h"

#include <QAction>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Frame = std::array<std::uint8_t, FrameSize>;

// n frames at speeds of their own, from one period on.
std::vector<Frame> framesFrom(std::uint16_t period, int n)
{
    std::vector<Frame> frames;
    for (int i = 0; i < n; ++i) {
        const auto p = static_cast<std::uint16_t>(period - 300 * i);
        frames.push_back(frameBytes(100, 200, static_cast<std::uint16_t>(p / 40 + i), p,
                                    static_cast<std::uint8_t>(120 + i), 14));
    }
    return frames;
}

QString lineOf(const Frame& frame)
{
    return QString::fromStdString(StatusLine(*measure(parseFrame(frame), DefaultSensorPos)));
}

QStringList shownFigures(const FigureTexts& t)
{
    QStringList texts;
    for (const std::string* s : {&t.rpm, &t.advance, &t.delay, &t.voltLow, &t.voltHigh})
        texts << QString::fromStdString(*s);
    return texts;
}

QStringList figuresOf(const Frame& frame)
{
    return shownFigures(figureTexts(frameFigures(*measure(parseFrame(frame), DefaultSensorPos))));
}

// The bins of a reading that hold data.
std::vector<int> filledBins(const TableReading& reading)
{
    std::vector<int> bins;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        if (reading.cells[bin].filled())
            bins.push_back(bin);
    }
    return bins;
}

// Counts the paints a widget gets.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

}  // namespace

class TestWindowSleep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void asleepWhileUnseen_data();
    void asleepWhileUnseen();
    void seenAsBefore_data();
    void seenAsBefore();

private:
    BenchWindow* openBenchView();
    // Sends frames and waits until the window has taken the last one's line (the bench view's
    // figures come with it).
    void sendAndWait(const std::vector<Frame>& frames, BenchWindow* view);
    // The grid's delay, advance and voltage cells of every filled bin of the table equal the
    // table's.
    void gridShowsTable();

    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
};

void TestWindowSleep::initTestCase()
{
    prepareApplication();
}

void TestWindowSleep::init()
{
    MissedTicks.store(0);
    SensorPos.store(DefaultSensorPos);
    openWindowOnPty(m_pty, m_windows, m_window);
}

void TestWindowSleep::cleanup()
{
    m_windows.reset();
    m_pty.reset();
    m_window = nullptr;
}

BenchWindow* TestWindowSleep::openBenchView()
{
    return openBenchViewOf(*m_window);
}

void TestWindowSleep::sendAndWait(const std::vector<Frame>& frames, BenchWindow* view)
{
    const std::uint64_t before = m_window->port().linkCounters().framesDecoded;
    std::vector<std::uint8_t> bytes;
    for (const Frame& frame : frames)
        appendFrame(bytes, frame);
    QVERIFY(m_pty->write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->port().linkCounters().framesDecoded, before + frames.size(),
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(shownFigures(view->digits()->figures()), figuresOf(frames.back()),
                              30000);
}

void TestWindowSleep::gridShowsTable()
{
    const TableReading reading = Table.readAll();
    QVERIFY(!filledBins(reading).empty());
    for (int bin : filledBins(reading)) {
        const BinTexts texts = cellTexts(reading.cells[bin]);
        const int row = gridRowOfBin(bin);
        QCOMPARE(m_window->cellText(1, row), QString::fromStdString(texts.delay));
        QCOMPARE(m_window->cellText(2, row), QString::fromStdString(texts.advance));
        QCOMPARE(m_window->cellText(3, row), QString::fromStdString(texts.voltLow));
        QCOMPARE(m_window->cellText(4, row), QString::fromStdString(texts.voltHigh));
    }
}

void TestWindowSleep::asleepWhileUnseen_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("uncover");
    QTest::newRow("bench view full screen, left") << "full screen"
                                                  << "leave full screen";
    QTest::newRow("bench view full screen, closed") << "full screen"
                                                    << "close bench view";
    QTest::newRow("bench view full screen, main window activated") << "full screen"
                                                                   << "activate main window";
    QTest::newRow("minimised, restored") << "minimise"
                                         << "restore";
}

void TestWindowSleep::asleepWhileUnseen()
{
    QFETCH(QString, cover);
    QFETCH(QString, uncover);
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    const std::vector<Frame> first = framesFrom(12000, 4);
    sendAndWait(first, view);
    m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), lineOf(first.back()));
    gridShowsTable();
    QVERIFY(!m_window->sleep().asleep());
    const std::vector<int> shownBins = filledBins(Table.readAll());

    if (cover == QStringLiteral("full screen")) {
        view->showFullScreen();
        QTRY_VERIFY(view->isFullScreen());
    } else {
        m_window->showMinimized();
        QTRY_VERIFY(m_window->isMinimized());
    }
    QVERIFY(m_window->sleep().asleep());
    // What the change of state itself repaints is not counted.
    QCoreApplication::processEvents();
    PaintCount gridPaints(m_window->StringGrid1->viewport());
    PaintCount panelPaints(m_window->Panel1);
    const QImage chart = m_window->ImageGrafika->picture();

    // Frames in other bins, and ticks: the table and the bench view take them, the window's
    // views stay as they were.
    const std::vector<Frame> later = framesFrom(6000, 6);
    sendAndWait(later, view);
    for (int tick = 0; tick < 3; ++tick)
        m_window->Timer1Timer();
    QCoreApplication::processEvents();
    QCOMPARE(m_window->Panel1->text(), lineOf(first.back()));
    int newBins = 0;
    for (int bin : filledBins(Table.readAll())) {
        if (std::find(shownBins.begin(), shownBins.end(), bin) != shownBins.end())
            continue;
        ++newBins;
        QVERIFY(m_window->cellText(1, gridRowOfBin(bin)).isEmpty());
    }
    QVERIFY(newBins > 0);
    QVERIFY(m_window->ImageGrafika->picture() == chart);
    QCOMPARE(gridPaints.count, 0);
    QCOMPARE(panelPaints.count, 0);

    if (uncover == QStringLiteral("leave full screen")) {
        view->showNormal();
    } else if (uncover == QStringLiteral("close bench view")) {
        view->close();
    } else if (uncover == QStringLiteral("activate main window")) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    } else {
        m_window->showNormal();
    }
    // At once, before any tick: the table and the newest line.
    QVERIFY(!m_window->sleep().asleep());
    QCOMPARE(m_window->Panel1->text(), lineOf(later.back()));
    gridShowsTable();
    QVERIFY(m_window->ImageGrafika->picture() != chart);
    QTRY_VERIFY_WITH_TIMEOUT(panelPaints.count > 0, 30000);
    QCOMPARE(m_window->Panel1->shownCaption(), lineOf(later.back()));
}

void TestWindowSleep::seenAsBefore_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("bench view open") << false;
    QTest::newRow("bench view full screen, main window active") << true;
}

// Where the window can be seen, the tick refreshes the grid and the panel shows every line.
void TestWindowSleep::seenAsBefore()
{
    QFETCH(bool, fullScreen);
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    if (fullScreen) {
        view->showFullScreen();
        QTRY_VERIFY(view->isFullScreen());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    QVERIFY(!m_window->sleep().asleep());
    for (std::uint16_t period : {11000, 7000}) {
        const std::vector<Frame> frames = framesFrom(period, 3);
        sendAndWait(frames, view);
        QCOMPARE(m_window->Panel1->text(), lineOf(frames.back()));
        m_window->Timer1Timer();
        gridShowsTable();
    }
    QVERIFY(!m_window->sleep().asleep());
}

QTEST_MAIN(TestWindowSleep)
#include "tst_windowsleep.moc"
