// The advance plot's range and mapping, and the measured curve cut at gaps: what every painter
// of the curve and the bench view's marker rely on.
#include "core/AdvanceTable.h"
#include "core/PlotScale.h"

#include <QTest>

namespace {

TableReading readingOf(std::initializer_list<std::pair<int, int>> binsAndAdvances)
{
    AdvanceTable table;
    for (const auto& [bin, advance] : binsAndAdvances)
        table.FileBin(bin, 300, advance, 120, 14);
    return table.readAll();
}

}  // namespace

class TestPlotScale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitRange_data();
    void fitRange();
    void fitRangeHoldsTheBand();
    void pointsAndBins();
    void runsBreakAtGaps();
    void runsMarkOutsideTheTolerance();
};

void TestPlotScale::fitRange_data()
{
    QTest::addColumn<QList<int>>("bins");  // bin, advance, bin, advance, ...
    QTest::addColumn<QList<int>>("range");
    QTest::newRow("nothing: the designed chart's range")
        << QList<int>{} << QList<int>{10, 200, 0, 40};
    QTest::newRow("one bin at 4300 rpm") << QList<int>{43, 5} << QList<int>{40, 60, 0, 10};
    QTest::newRow("a sweep") << QList<int>{12, 8, 87, 31} << QList<int>{10, 90, 0, 35};
    QTest::newRow("negative advance") << QList<int>{30, -7, 55, 3} << QList<int>{30, 60, -10, 5};
    QTest::newRow("top of the table") << QList<int>{245, 20} << QList<int>{230, 250, 0, 25};
    QTest::newRow("above 20000 rpm counts")
        << QList<int>{150, 20, 230, 22} << QList<int>{150, 230, 0, 25};
    // No frame within the hard limits gives these: the range holds what one can.
    QTest::newRow("a spark 12 revolutions late")
        << QList<int>{30, -4308, 55, 3} << QList<int>{30, 60, -360, 5};
    QTest::newRow("beyond any sensor position")
        << QList<int>{30, 9000} << QList<int>{30, 50, 0, 260};
}

void TestPlotScale::fitRange()
{
    QFETCH(QList<int>, bins);
    QFETCH(QList<int>, range);
    AdvanceTable table;
    for (int i = 0; i + 1 < bins.size(); i += 2)
        table.FileBin(bins[i], 300, bins[i + 1], 120, 14);
    const CurveRange fitted = ::fitRange(table.readAll(), nullptr, 1);
    QCOMPARE((QList<int>{fitted.firstBin, fitted.lastBin, fitted.minAdvance, fitted.maxAdvance}),
             range);
}

void TestPlotScale::fitRangeHoldsTheBand()
{
    ReferenceCurve reference;
    reference.advance[25] = 14;
    reference.advance[120] = 30;
    const CurveRange range = ::fitRange(readingOf({{43, 5}}), &reference, 3);
    QCOMPARE(range.firstBin, 20);
    QCOMPARE(range.lastBin, 120);
    QCOMPARE(range.maxAdvance, 35);  // 30 + 3 rounded up to the next step
    // An extra point (where the engine is now) widens the range as well.
    const CurveRange withMarker = ::fitRange(readingOf({{43, 5}}), nullptr, 1, 130, -2);
    QCOMPARE(withMarker.lastBin, 130);
    QCOMPARE(withMarker.minAdvance, -5);
}

void TestPlotScale::pointsAndBins()
{
    const CurveRange range{20, 70, -10, 40};
    const PlotRect rect{100, 50, 500, 200};
    const PlotPoint lowLeft = plotPoint(range, rect, 20, -10);
    QCOMPARE(lowLeft.x, 100.0);
    QCOMPARE(lowLeft.y, 250.0);
    const PlotPoint topRight = plotPoint(range, rect, 70, 40);
    QCOMPARE(topRight.x, 600.0);
    QCOMPARE(topRight.y, 50.0);
    const PlotPoint at4300 = plotPoint(range, rect, 43, 5);
    QCOMPARE(at4300.x, 100 + 23 * 10.0);
    QCOMPARE(at4300.y, 250 - 15 * 4.0);
    QCOMPARE(binAt(range, rect, at4300.x), 43);
    QCOMPARE(binAt(range, rect, at4300.x + 4.9), 43);
    QCOMPARE(binAt(range, rect, at4300.x + 5.1), 44);
    QCOMPARE(binAt(range, rect, 0), 20);
    QCOMPARE(binAt(range, rect, 9000), 70);
    QCOMPARE(advanceAt(range, rect, at4300.y), 5.0);
}

void TestPlotScale::runsBreakAtGaps()
{
    const auto runs =
        curveRuns(readingOf({{40, 10}, {41, 11}, {43, 12}, {100, 20}, {201, 25}}), nullptr, 1);
    QCOMPARE(runs.size(), std::size_t(4));
    QCOMPARE(runs[0].size(), std::size_t(2));
    QCOMPARE(runs[0][0].bin, 40);
    QCOMPARE(runs[0][1].bin, 41);  // an odd bin is on the curve
    QCOMPARE(runs[1].size(), std::size_t(1));
    QCOMPARE(runs[1][0].bin, 43);  // one steady speed is a point of its own
    QCOMPARE(runs[2][0].bin, 100);
    QCOMPARE(runs[3][0].bin, 201);
    QVERIFY(curveRuns(readingOf({}), nullptr, 1).empty());
    QCOMPARE(curveRuns(readingOf({{40, 10}, {201, 25}}), nullptr, 1, 10, 200).size(),
             std::size_t(1));
}

void TestPlotScale::runsMarkOutsideTheTolerance()
{
    AdvanceTable table;
    table.FileBin(30, 300, 10, 120, 14);
    table.FileBin(30, 300, 14, 120, 14);  // mean 12
    table.FileBin(31, 300, 20, 120, 14);
    table.FileBin(32, 300, 5, 120, 14);
    ReferenceCurve reference;
    reference.advance[30] = 11;
    reference.advance[31] = 17;
    const auto runs = curveRuns(table.readAll(), &reference, 2);
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs[0][0].advance, 12.0);  // the mean, not the last frame
    QVERIFY(!runs[0][0].outside);        // 1 from the reference
    QVERIFY(runs[0][1].outside);         // 3 from it
    QVERIFY(!runs[0][2].outside);        // no reference point: nothing to be outside of
}

QTEST_GUILESS_MAIN(TestPlotScale)
#include "tst_plotscale.moc"
