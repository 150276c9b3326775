// The CHART page as the user sees it: the axes picture's geometry and the red curve over it,
// sampled on the rendered page; and the page on screen, repainted tick by tick only where the
// curve changed, as the axes picture with the layer's curve laid over it whole.
#include "core/ProcessState.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/look/ChartPictures.h"
#include "ui/widgets/PictureBox.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Bins = std::vector<std::pair<int, int>>;  // bin, advance
using Points = std::vector<QPoint>;
// What one tick finds: the bins filed since the last (after a File > New when clear is set).
struct TickStep {
    Bins bins;
    // Acted on before the bins of the same step are filed, so those bins are what the new table
    // holds.
    bool clear = false;
};
using TickSteps = std::vector<TickStep>;

bool isBlack(QRgb pixel)
{
    // The mask drops the alpha byte: opaque black is 0xff000000 and would not compare equal to 0
    // without it.
    return (pixel & 0xffffffu) == 0;
}
bool isRed(QRgb pixel)
{
    // Only pure red counts; a blended shade at the edge of a line would not be found.
    return (pixel & 0xffffffu) == 0xff0000u;
}

// The bounding box of black pixels within area of the axes picture.
QRect blackBox(const QImage& axes, const QRect& area)
{
    // Starts as a null rectangle. Uniting that with the first hit gives the hit itself, and with
    // no hit at all the result stays null, which callers test with isNull().
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isBlack(axes.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Searches the whole page and not just the layer, so red that strays outside the layer is found as
// well.
QRect redBox(const QImage& page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (isRed(page.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

}  // namespace

// All tests share one window, shown once in initTestCase(); init() empties the measurement before
// each test and each data row. Most tests read pixels from a rendering of the page, the last one
// from the screen itself.
class TestChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void axesPixels_data();
    void axesPixels();
    void plottingAreaIsWhite();
    void degreeLabels_data();
    void degreeLabels();
    void rpmLabels_data();
    void rpmLabels();
    void axisTitles_data();
    void axisTitles();
    void curve_data();
    void curve();
    void curvePoints();
    void resetBlanksTheLayer();
    void layerRepaintsAsDrawnWhole_data();
    void layerRepaintsAsDrawnWhole();

private:
    // The CHART page as drawn on screen, and the axes picture's part of it.
    QImage page();
    QImage axesOnPage();

    std::unique_ptr<TForm1> m_window;
};

void TestChart::initTestCase()
{
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    m_window = std::make_unique<TForm1>();
    // With the timer stopped, ticks come only from the tests' own calls to Timer1Timer(), so no
    // redraw can slip in between filing bins and reading pixels.
    m_window->Timer1->stop();
    // The page must be the current tab before the window is shown, or the screen comparison would
    // see another page.
    m_window->PageControl1->setCurrentWidget(m_window->CHART);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestChart::cleanupTestCase()
{
    // The window goes while the application object still exists, which widgets need.
    m_window.reset();
}

void TestChart::init()
{
    m_window->NewMeasurement();
    // No frames arrive here, so ticks called by one test would count towards a lost connection in
    // the next.
    MissedTicks.store(0);
}

QImage TestChart::page()
{
    // grab() renders the widget and its children into a pixmap, so the result does not depend on
    // what covers the window on screen.
    return m_window->CHART->grab().toImage();
}

QImage TestChart::axesOnPage()
{
    return page().copy(QRect(AxesPicturePos, AxesPictureSize));
}

void TestChart::axesPixels_data()
{
    // Positions are in the axes picture. A degree mark lies at y = 448 - 10 * degrees, so 20 deg
    // is at 248 and 21 deg at 238. A speed mark lies at x = 84 + rpm / 40, so 400 rpm is at 94 and
    // 19600 rpm at 574. Black samples sit on the outermost pixels of a line and white ones right
    // beside them, which fixes thickness and length exactly.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("black");
    const std::pair<const char*, std::pair<QPoint, bool>> samples[] = {
        {"vertical axis, top left", {{81, 48}, true}},
        {"vertical axis, bottom right", {{83, 451}, true}},
        {"vertical axis, middle", {{82, 253}, true}},
        {"left of vertical axis", {{80, 253}, false}},
        {"right of vertical axis", {{84, 253}, false}},
        {"horizontal axis, top", {{300, 449}, true}},
        {"horizontal axis, bottom", {{300, 451}, true}},
        {"horizontal axis, right end", {{584, 450}, true}},
        {"above horizontal axis", {{300, 448}, false}},
        {"below horizontal axis", {{301, 452}, false}},
        {"past the horizontal axis", {{585, 450}, false}},
        {"frame top, left end", {{65, 48}, true}},
        {"frame top, middle", {{400, 48}, true}},
        {"above frame top", {{400, 47}, false}},
        {"below frame top", {{400, 49}, false}},
        {"frame top, past right", {{585, 48}, false}},
        {"frame right", {{584, 300}, true}},
        {"frame right, bottom end", {{584, 467}, true}},
        {"right of frame right", {{585, 300}, false}},
        {"left of frame right", {{583, 300}, false}},
        {"below frame right", {{584, 468}, false}},
        {"long tick 20 deg, left end", {{65, 248}, true}},
        {"long tick 20 deg, right end", {{80, 248}, true}},
        {"left of long tick 20 deg", {{64, 248}, false}},
        {"long tick 0 deg", {{65, 448}, true}},
        {"short tick 21 deg, left end", {{72, 238}, true}},
        {"left of short tick 21 deg", {{71, 238}, false}},
        {"between ticks", {{75, 243}, false}},
        {"long tick 2000 rpm, bottom", {{134, 467}, true}},
        {"below long tick 2000 rpm", {{134, 468}, false}},
        {"long tick 0 rpm", {{84, 460}, true}},
        {"short tick 400 rpm, top", {{94, 452}, true}},
        {"short tick 400 rpm, bottom", {{94, 460}, true}},
        {"below short tick 400 rpm", {{94, 461}, false}},
        {"beside short tick 400 rpm", {{95, 455}, false}},
        {"short tick 19600 rpm", {{574, 460}, true}},
    };
    for (const auto& [name, sample] : samples)
        QTest::newRow(name) << sample.first << sample.second;
}

void TestChart::axesPixels()
{
    QFETCH(QPoint, at);
    QFETCH(bool, black);
    const QImage axes = axesOnPage();
    QCOMPARE(isBlack(axes.pixel(at)), black);
    // A pixel off the lines must be pure white, so a grey, smoothed edge fails too.
    if (!black)
        QCOMPARE(axes.pixel(at) & 0xffffffu, 0xffffffu);
}

void TestChart::plottingAreaIsWhite()
{
    const QImage axes = axesOnPage();
    // These 500 by 400 pixels lie just inside the lines: the frame top is at y = 48, the vertical
    // axis ends at x = 83, the frame right is at x = 584 and the horizontal axis starts at y =
    // 449.
    for (int y = 49; y <= 448; ++y) {
        for (int x = 84; x <= 583; ++x)
            QCOMPARE(axes.pixel(x, y) & 0xffffffu, 0xffffffu);
    }
    // Looks at the stored picture, not at the rendered page: it must hold two colours only, which
    // also rules out smoothed label text.
    const QImage picture = m_window->Image1->picture();
    QCOMPARE(picture.size(), QSize(654, 518));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y) & 0xffffffu;
            QVERIFY(pixel == 0 || pixel == 0xffffffu);
        }
    }
}

void TestChart::degreeLabels_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("glyphs");
    for (int degrees = 0; degrees <= 40; degrees += 5)
        QTest::addRow("%d deg", degrees) << degrees << (degrees < 10 ? 1 : 2);
}

void TestChart::degreeLabels()
{
    QFETCH(int, degrees);
    QFETCH(int, glyphs);
    const int tick = 448 - 10 * degrees;
    // The area stops at x = 63, short of the long ticks that start at 65. Seven pixels up and down
    // hold one label only, as labels are 50 pixels apart.
    const QRect box = blackBox(axesOnPage(), QRect(QPoint(0, tick - 7), QPoint(63, tick + 7)));
    // Labels are aligned on the right, so this edge stays put whether there are one or two digits.
    QVERIFY(box.right() >= 54 && box.right() <= 56);
    QCOMPARE(box.height(), 9);
    // Dividing by 2.0 keeps the half pixel of a box with an even height.
    QVERIFY(qAbs((box.top() + box.bottom()) / 2.0 - tick) <= 2);
    // Glyphs 5 to 7 wide on a pitch of 8 or 9.
    QVERIFY(box.width() >= 8 * (glyphs - 1) + 5 && box.width() <= 9 * (glyphs - 1) + 7);
}

void TestChart::rpmLabels_data()
{
    QTest::addColumn<int>("k");
    for (int k = 0; k <= 10; ++k)
        QTest::addRow("%d rpm", k * 2000) << k;
}

void TestChart::rpmLabels()
{
    QFETCH(int, k);
    const int tick = 84 + 50 * k;
    // 0 has one digit, 2000 to 8000 have four (k from 1 to 4), 10000 to 20000 have five.
    const int glyphs = k == 0 ? 1 : k < 5 ? 4 : 5;
    // The area is 49 pixels wide, one less than the distance between labels, so neighbouring areas
    // do not overlap. Five digits need at most 9 * 4 + 7 = 43. It starts at y = 470, below the
    // long ticks that end at 467.
    const QRect box = blackBox(axesOnPage(), QRect(QPoint(tick - 24, 470), QPoint(tick + 24, 500)));
    QCOMPARE(box.top(), 477);
    QCOMPARE(box.bottom(), 485);
    QVERIFY(qAbs((box.left() + box.right()) / 2.0 - tick) <= 1);
    QVERIFY(box.width() >= 8 * (glyphs - 1) + 5 && box.width() <= 9 * (glyphs - 1) + 7);
}

void TestChart::axisTitles_data()
{
    // The area to search is larger than the title but keeps clear of the frame lines at y = 48 and
    // x = 584, whose black would widen the box.
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("DEG") << QRect(QPoint(55, 10), QPoint(110, 40))
                         << QRect(QPoint(69, 23), QPoint(90, 31));
    QTest::newRow("RPM") << QRect(QPoint(590, 430), QPoint(653, 470))
                         << QRect(QPoint(601, 446), QPoint(623, 454));
}

void TestChart::axisTitles()
{
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    QCOMPARE(blackBox(axesOnPage(), area), expected);
}

void TestChart::curve_data()
{
    // In layer pixels a bin lies at x = 2.5 * bin and y = 400 - 10 * advance, and the curve starts
    // at (0,410), just below the layer. Bin 10 at 20 deg is therefore at (25,200). The rectangles
    // leave a few pixels around the points for the thickness of the line.
    QTest::addColumn<Bins>("bins");
    QTest::addColumn<Points>("red");       // layer pixels that must be red
    QTest::addColumn<QRect>("redWithin");  // layer rectangle that holds every red pixel

    QTest::newRow("empty table") << Bins{} << Points{} << QRect();
    // Only even bins are drawn, so this table leaves the start point alone and no line at all.
    QTest::newRow("odd bin 43 only") << Bins{{43, 5}} << Points{} << QRect();
    // Besides the end point, the samples follow the line down towards its start below the bottom
    // edge.
    QTest::newRow("bin 10 at 20 deg")
        << Bins{{10, 20}} << Points{{25, 200}, {23, 202}, {12, 305}, {3, 390}, {1, 399}}
        << QRect(QPoint(0, 196), QPoint(28, 399));
    // (100,200) is halfway between the bins at (50,300) and (150,100); (25,355) is halfway between
    // the start and the first bin.
    QTest::newRow("bins 20 and 60")
        << Bins{{20, 10}, {60, 30}} << Points{{50, 300}, {25, 355}, {100, 200}, {150, 100}}
        << QRect(QPoint(0, 96), QPoint(153, 399));
    // Bin 41 at 2 deg would pull the curve down to about y = 380 near x = 102; a red pixel at
    // (100,200) shows that the line runs straight past it.
    QTest::newRow("odd bins between are skipped")
        << Bins{{20, 10}, {41, 2}, {60, 30}} << Points{{100, 200}, {150, 100}}
        << QRect(QPoint(0, 96), QPoint(153, 399));
    // The bin lies at (100,-50), above the layer. The line from (0,410) falls by 4.6 in y for each
    // pixel in x and so meets the top edge near x = 89.
    QTest::newRow("45 deg is cut at the top")
        << Bins{{40, 45}} << Points{{89, 0}, {89, 1}, {44, 205}}
        << QRect(QPoint(0, 0), QPoint(93, 399));
    // The point has y = 400, one below the last layer row, 399, so only the part of the thick line
    // above it can be seen.
    QTest::newRow("0 deg: the upper half of the line")
        << Bins{{100, 0}} << Points{{250, 398}, {240, 399}}
        << QRect(QPoint(0, 390), QPoint(252, 399));
    // From (150,200) the line runs to (250,450) and leaves the layer at about x = 230; (200,325)
    // is its middle.
    QTest::newRow("-5 deg is cut at the bottom")
        << Bins{{60, 20}, {100, -5}} << Points{{150, 200}, {200, 325}}
        << QRect(QPoint(0, 196), QPoint(249, 399));
    // Bin 200 gives x = 500, one past the last column, so the line is checked at 499 and 498.
    QTest::newRow("bin 200 at the right edge") << Bins{{200, 10}} << Points{{499, 300}, {498, 302}}
                                               << QRect(QPoint(0, 297), QPoint(499, 399));
}

void TestChart::curve()
{
    QFETCH(Bins, bins);
    QFETCH(Points, red);
    QFETCH(QRect, redWithin);
    for (const auto& [bin, advance] : bins)
        Table.FileBin(bin, 300, advance, 125, 14);
    // Filing a bin changes only the table; the tick is what draws the curve from it.
    m_window->Timer1Timer();

    const QImage shown = page();
    const QRect layerOnPage(LayerPos, LayerSize);
    for (const QPoint& point : red) {
        const QPoint at = point + LayerPos;
        QVERIFY2(isRed(shown.pixel(at)),
                 qPrintable(QStringLiteral("layer %1,%2").arg(point.x()).arg(point.y())));
        // The same pixel seen in the axes picture's coordinates.
        QCOMPARE(at - AxesPicturePos, point + LayerInAxes);
    }
    const QRect box = redBox(shown);
    // A null rectangle in the data means that no red is allowed anywhere on the page.
    if (redWithin.isNull()) {
        QVERIFY(box.isNull());
    } else {
        QVERIFY2(redWithin.translated(LayerPos).contains(box),
                 qPrintable(QStringLiteral("red in %1,%2 %3x%4 on the page")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        QVERIFY(layerOnPage.contains(box));
    }
    // Outside the layer the page shows the axes picture unchanged.
    const QImage axes = m_window->Image1->picture();
    // These rows pass through the frame top, the horizontal axis, the ticks and the speed labels,
    // so a layer that covered any of them would show.
    for (const int y : {48, 449, 451, 460, 480}) {
        for (int x = 0; x < axes.width(); ++x)
            QCOMPARE(isBlack(shown.pixel(QPoint(x, y) + AxesPicturePos)),
                     isBlack(axes.pixel(x, y)));
    }
}

void TestChart::curvePoints()
{
    std::array<BinCells, TableBins> bins{};
    bins[10] = {300, 20, 125, 14};
    bins[11] = {300, 30, 125, 14};
    bins[200] = {65534, -5, 125, 14};
    // Bin 202 lies past the last one drawn and must add no point, just like the odd bin 11. Bin
    // 200 at -5 deg keeps y = 450: points are not limited to the layer, cutting is left to the
    // drawing.
    bins[202] = {300, 10, 125, 14};
    // The leading :: is needed because the test method of the same name hides the function under
    // test.
    const QPolygon points = ::curvePoints(bins);
    QCOMPARE(points, QPolygon({QPoint(0, 410), QPoint(25, 200), QPoint(500, 450)}));
    QCOMPARE(::curvePoints(std::array<BinCells, TableBins>{}), QPolygon({QPoint(0, 410)}));
}

void TestChart::resetBlanksTheLayer()
{
    Table.FileBin(50, 300, 15, 125, 14);
    m_window->DrawChart();
    QVERIFY(!redBox(page()).isNull());
    // Blanks the picture but leaves Table filled, which is why the tick below can bring the curve
    // back.
    m_window->ResetChart();
    QVERIFY(redBox(page()).isNull());
    // A later tick draws from the table again.
    m_window->Timer1Timer();
    QVERIFY(!redBox(page()).isNull());
}

void TestChart::layerRepaintsAsDrawnWhole_data()
{
    QTest::addColumn<TickSteps>("steps");
    TickSteps sweep;
    // 21 ticks, each adding one even bin, with the advance growing from 6 to 20 deg, and its odd
    // neighbour at 30 deg, which must not show up.
    for (int bin = 20; bin <= 60; bin += 2)
        sweep.push_back({{{bin, bin / 3}, {bin + 1, 30}}});
    // Two ticks over the same bins: the second raises each advance by 3 deg, so the curve moves by
    // 30 pixels over its whole length and the old one has to go.
    TickSteps everyBin(2);
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        everyBin[0].bins.push_back({bin, (bin / 6) % 40});
        everyBin[1].bins.push_back({bin, (bin / 6) % 40 + 3});
    }
    QTest::newRow("nothing loaded") << TickSteps{{}, {}};
    // The empty third step is a tick on which nothing changed; the picture must stay as it was.
    QTest::newRow("one bin, then its advance") << TickSteps{{{{50, 15}}}, {{{50, 22}}}, {}};
    QTest::newRow("sweep") << sweep;
    QTest::newRow("every bin changed") << everyBin;
    QTest::newRow("cut at the edges")
        << TickSteps{{{{40, 45}, {100, -5}}}, {{{200, 10}}}, {{{40, 0}, {200, 45}}}};
    // The middle step empties the table and files one lower bin, so the old curve has to vanish
    // also where the new one does not pass.
    QTest::newRow("File > New between")
        << TickSteps{{{{30, 10}, {70, 25}}}, {{{50, 5}}, true}, {{{70, 20}}}};
}

void TestChart::layerRepaintsAsDrawnWhole()
{
    QFETCH(TickSteps, steps);
    const QPoint axesInWindow = m_window->CHART->mapTo(m_window.get(), AxesPicturePos);
    // Reads the real screen. page() would not do here: grab() paints the widget whole and would
    // hide an area that the tick failed to update.
    const auto onScreen = [&] {
        return m_window->screen()
            ->grabWindow(m_window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(axesInWindow, AxesPictureSize));
    };
    // The axes picture with every pixel of the layer that is not white laid over it.
    const auto drawnWhole = [&] {
        // The expected picture is put together pixel by pixel from the two stored pictures,
        // without the widgets' painting. Both sides are turned into RGB32 so that QCOMPARE does
        // not fail on the format alone.
        QImage whole = m_window->Image1->picture().convertToFormat(QImage::Format_RGB32);
        const QImage layer =
            m_window->ImageGrafika->picture().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                if ((layer.pixel(x, y) & 0xffffffu) != 0xffffffu)
                    whole.setPixel(QPoint(x, y) + LayerInAxes, layer.pixel(x, y));
            }
        }
        return whole;
    };
    // Painting reaches the screen through the event loop, so the comparison is retried. Doing it
    // before the first step makes sure that later differences come from the steps.
    QTRY_COMPARE(onScreen(), drawnWhole());
    for (const TickStep& step : steps) {
        if (step.clear)
            m_window->NewMeasurement();
        for (const auto& [bin, advance] : step.bins)
            Table.FileBin(bin, 300, advance, 125, 14);
        // Keeps a long row such as the sweep from being taken for a lost connection, as no frames
        // arrive between its ticks.
        MissedTicks.store(0);
        m_window->Timer1Timer();
        // Compared after each tick and not just at the end, since a later repaint could cover up
        // pixels that an earlier one left behind.
        QTRY_COMPARE(onScreen(), drawnWhole());
    }
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
