// What the DATA page paints while live: a tick repaints the grid only where a cell's shown
// text changed, a tick that changes nothing paints nothing, and after a burst of ticks the
// grid shows the table, its pixels those of a window that showed the last reading alone.
#include "core/AdvanceTable.h"
#include "core/CellText.h"
#include "core/ProcessState.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/TextGrid.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Every region a widget was asked to paint since it was last cleared.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    int count = 0;
    QRegion painted;
    void clear()
    {
        count = 0;
        painted = QRegion();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget* m_widget;
};

// One bin's cells as a frame at that speed would file them.
BinCells cellsOf(std::uint16_t delay, std::int16_t advance, std::uint16_t voltLow)
{
    BinCells cells;
    cells.delay = delay;
    cells.advance = advance;
    cells.voltLow = voltLow;
    cells.voltHigh = 14;
    return cells;
}

// A reading with the bins from..to filled, each with cells of its own.
TableReading filled(int from, int to)
{
    TableReading reading;
    for (int bin = from; bin <= to; ++bin)
        reading.cells[bin] =
            cellsOf(static_cast<std::uint16_t>(3000 - 10 * bin),
                    static_cast<std::int16_t>(bin % 12), static_cast<std::uint16_t>(120 + bin % 7));
    return reading;
}

// A change to one bin of a reading: the columns (1 to 4) whose cells get new values.
struct BinChange {
    int bin;
    std::vector<int> columns;
};

void apply(TableReading& reading, const BinChange& change)
{
    BinCells& cells = reading.cells[change.bin];
    for (const int column : change.columns) {
        switch (column) {
            case 1:
                cells.delay = static_cast<std::uint16_t>(cells.delay + 1);
                break;
            case 2:
                cells.advance = static_cast<std::int16_t>(cells.advance + 1);
                break;
            case 3:
                cells.voltLow = static_cast<std::uint16_t>(cells.voltLow + 1);
                break;
            default:
                cells.voltHigh = static_cast<std::uint16_t>(cells.voltHigh + 1);
                break;
        }
    }
}

// The grid's pixels as the window's backing store holds them.
QImage shownPixels(TForm1& window)
{
    const QPoint at = window.StringGrid1->mapTo(&window, QPoint());
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), window.StringGrid1->width(),
                     window.StringGrid1->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<BinChange>)

class TestLivePaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void init();
    void cleanup();

    void gridRepaintsChangedCells_data();
    void gridRepaintsChangedCells();
    void unchangedPaintsNothing();
    void burstShowsTable();

private:
    // Shows reading on a window seen, and waits until what it asked to be painted has been.
    void showAndPaint(TForm1& window, const TableReading& reading);
    // Every cell of the grid is what reading files there.
    void gridShows(const TableReading& reading);

    std::unique_ptr<TForm1> m_window;
};

void TestLivePaint::init()
{
    MissedTicks.store(0);
    m_window = std::make_unique<TForm1>();
    // Ticks are driven by hand.
    m_window->Timer1->stop();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestLivePaint::cleanup()
{
    m_window.reset();
}

void TestLivePaint::showAndPaint(TForm1& window, const TableReading& reading)
{
    window.showTable(reading);
    // A paint asked for is done at the next pass of the event loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestLivePaint::gridShows(const TableReading& reading)
{
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const int row = gridRowOfBin(bin);
        if (!reading.cells[bin].filled()) {
            for (int column = 1; column < GridColumns; ++column)
                QCOMPARE(m_window->cellText(column, row), QString());
            continue;
        }
        const BinTexts texts = cellTexts(reading.cells[bin]);
        QCOMPARE(m_window->cellText(1, row), QString::fromStdString(texts.delay));
        QCOMPARE(m_window->cellText(2, row), QString::fromStdString(texts.advance));
        QCOMPARE(m_window->cellText(3, row), QString::fromStdString(texts.voltLow));
        QCOMPARE(m_window->cellText(4, row), QString::fromStdString(texts.voltHigh));
    }
}

void TestLivePaint::gridRepaintsChangedCells_data()
{
    QTest::addColumn<std::vector<BinChange>>("changes");
    // The viewport shows the rows of the bins from 1000 rpm on; bin 150 is far below them.
    QTest::newRow("one cell") << std::vector<BinChange>{{12, {1}}};
    QTest::newRow("a whole bin") << std::vector<BinChange>{{14, {1, 2, 3, 4}}};
    QTest::newRow("two bins apart") << std::vector<BinChange>{{11, {2}}, {20, {1, 3}}};
    QTest::newRow("the first and the last shown") << std::vector<BinChange>{{10, {4}}, {25, {1}}};
    QTest::newRow("a bin out of sight") << std::vector<BinChange>{{150, {1, 2}}};
    QTest::newRow("in sight and out of it") << std::vector<BinChange>{{13, {3}}, {150, {2}}};
}

void TestLivePaint::gridRepaintsChangedCells()
{
    QFETCH(std::vector<BinChange>, changes);
    TableReading reading = filled(10, 160);
    showAndPaint(*m_window, reading);
    QWidget* viewport = m_window->StringGrid1->viewport();
    PaintRegions paints(viewport);

    QRegion cells;
    for (const BinChange& change : changes) {
        apply(reading, change);
        for (const int column : change.columns) {
            const QModelIndex at =
                m_window->StringGrid1->model()->index(gridRowOfBin(change.bin) - 1, column);
            cells += m_window->StringGrid1->visualRect(at);
        }
    }
    cells &= viewport->rect();
    showAndPaint(*m_window, reading);

    QTRY_COMPARE(paints.count > 0, !cells.isEmpty());
    // Each cell is painted with the grid lines along its right and bottom edges.
    QRegion allowed;
    for (const QRect& cell : cells)
        allowed += cell.adjusted(0, 0, 1, 1);
    QVERIFY2((paints.painted - allowed).isEmpty(),
             qPrintable(QStringLiteral("painted beyond the changed cells: %1 rectangles")
                            .arg((paints.painted - allowed).rectCount())));
    for (const QRect& cell : cells)
        QVERIFY(paints.painted.contains(cell.center()));
    for (const BinChange& change : changes) {
        const BinTexts texts = cellTexts(reading.cells[change.bin]);
        QCOMPARE(m_window->cellText(1, gridRowOfBin(change.bin)),
                 QString::fromStdString(texts.delay));
    }
}

void TestLivePaint::unchangedPaintsNothing()
{
    const TableReading reading = filled(10, 120);
    showAndPaint(*m_window, reading);
    m_window->Panel1->showCaption(
        QStringLiteral("POSITIVE, RPM = 1200, 1000uS, 4deg, L12.5v, H14v"));
    QTRY_VERIFY(!m_window->Panel1->paintDue());
    PaintRegions grid(m_window->StringGrid1->viewport());
    PaintRegions panel(m_window->Panel1);
    PaintRegions window(m_window.get());

    for (int tick = 0; tick < 5; ++tick) {
        showAndPaint(*m_window, reading);
        m_window->Panel1->showCaption(
            QStringLiteral("POSITIVE, RPM = 1200, 1000uS, 4deg, L12.5v, H14v"));
    }
    QCoreApplication::processEvents();
    QCOMPARE(grid.count, 0);
    QCOMPARE(panel.count, 0);
    QCOMPARE(window.count, 0);
}

void TestLivePaint::burstShowsTable()
{
    // A sweep through the bins in sight, one bin's cells changed per tick, some ticks
    // changing nothing.
    TableReading reading = filled(10, 12);
    for (int tick = 0; tick < 60; ++tick) {
        const int bin = 10 + (tick * 7) % 20;
        if (tick % 5 != 4) {
            if (!reading.cells[bin].filled())
                reading.cells[bin] = cellsOf(1500, 3, 125);
            apply(reading, {bin, {1 + tick % 4, 1 + (tick + 1) % 4}});
        }
        showAndPaint(*m_window, reading);
    }
    gridShows(reading);
    // A new measurement empties the grid; the same reading after it fills it again.
    m_window->NewMeasurement();
    QCOMPARE(m_window->cellText(1, gridRowOfBin(10)), QString());
    showAndPaint(*m_window, reading);
    gridShows(reading);

    // Painted cell by cell, the grid looks as it does painted whole from the last reading.
    QImage burst;
    QVERIFY(QTest::qWaitFor([&] {
        burst = shownPixels(*m_window);
        return !burst.isNull();
    }));
    m_window.reset();
    TForm1 fresh;
    fresh.Timer1->stop();
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    showAndPaint(fresh, reading);
    QTRY_COMPARE(shownPixels(fresh), burst);
}

QTEST_MAIN(TestLivePaint)
#include "tst_livepaint.moc"
