// The reusable advance plot: the curve through every bin with data and not across gaps, a
// lone bin as a dot, the reference with its band, the ring round a bin outside the tolerance,
// and the frame it reports matching what it drew.
#include "core/AdvanceTable.h"
#include "ui/look/AdvancePlot.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

constexpr QSize PictureSize{800, 400};

// Sharp colours far from each other and from the grey grid, so a pixel tells what lies there.
AdvancePlotLook testLook()
{
    AdvancePlotLook look;
    look.curve = QColor(255, 0, 0);
    look.reference = QColor(0, 0, 255);
    look.band = QColor(0, 255, 0);
    look.outside = QColor(255, 0, 255);
    return look;
}

struct Drawn {
    QImage image;
    AdvancePlotFrame frame;
};

Drawn draw(const TableReading& reading, const ReferenceCurve* reference = nullptr,
           int tolerance = 1, std::optional<CurveRange> range = std::nullopt,
           const AdvancePlotLook& look = testLook())
{
    Drawn drawn{QImage(PictureSize, QImage::Format_RGB32), {}};
    drawn.image.fill(Qt::white);
    QPainter painter(&drawn.image);
    drawn.frame = drawAdvancePlot(painter, QRectF(QPointF(0, 0), QSizeF(PictureSize)), reading,
                                  reference, tolerance, look, range);
    return drawn;
}

QRgb at(const Drawn& drawn, double bin, double advance)
{
    return drawn.image.pixel(drawn.frame.pointOf(bin, advance).toPoint()) & 0xffffff;
}

// Within a smoothed edge's blending of colour.
bool near(QRgb pixel, QRgb colour)
{
    return std::abs(qRed(pixel) - qRed(colour)) < 40 &&
           std::abs(qGreen(pixel) - qGreen(colour)) < 40 &&
           std::abs(qBlue(pixel) - qBlue(colour)) < 40;
}

}  // namespace

class TestAdvancePlot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void curveJoinsNeighboursOnly();
    void sharpTurnIsRounded_data();
    void sharpTurnIsRounded();
    void loneBinIsADot();
    void referenceBandAndOutsideMark();
    void givenRangeAndFrame();
    void emptyTableDrawsAxesOnly();
};

void TestAdvancePlot::curveJoinsNeighboursOnly()
{
    AdvanceTable table;
    table.FileBin(40, 300, 10, 120, 14);
    table.FileBin(41, 300, 10, 120, 14);
    table.FileBin(43, 300, 10, 120, 14);
    const Drawn drawn = draw(table.readAll(), nullptr, 1, CurveRange{30, 50, 0, 20});
    QCOMPARE(at(drawn, 40, 10), 0xff0000u);
    QCOMPARE(at(drawn, 40.5, 10), 0xff0000u);  // odd bin 41 joined to 40
    QCOMPARE(at(drawn, 41, 10), 0xff0000u);
    QVERIFY(!near(at(drawn, 42, 10), 0xff0000u));  // the gap at 42 stays open
    QCOMPARE(at(drawn, 43, 10), 0xff0000u);
}

void TestAdvancePlot::sharpTurnIsRounded_data()
{
    QTest::addColumn<double>("curveWidth");
    QTest::addColumn<double>("pointRadius");
    QTest::newRow("dots cover the joins") << 3.0 << 3.5;
    QTest::newRow("dots narrower than the curve") << 10.0 << 1.0;
}

// A peak between two steep segments: the curve's outer edge goes round the turn, whether the
// bin's dot or the curve's own join covers it.
void TestAdvancePlot::sharpTurnIsRounded()
{
    QFETCH(double, curveWidth);
    QFETCH(double, pointRadius);
    AdvancePlotLook look = testLook();
    look.curveWidth = curveWidth;
    look.pointRadius = pointRadius;
    AdvanceTable table;
    table.FileBin(40, 300, 0, 120, 14);
    table.FileBin(41, 300, 20, 120, 14);
    table.FileBin(42, 300, 0, 120, 14);
    const Drawn drawn = draw(table.readAll(), nullptr, 1, CurveRange{30, 50, -10, 30}, look);
    QCOMPARE(drawn.frame.scale, 1.0);
    const QPointF peak = drawn.frame.pointOf(41, 20);
    // Beyond the ends of both segments, within half the curve's width of the peak.
    const double reach = std::min(std::max(curveWidth / 2, pointRadius) - 1, curveWidth * 0.35);
    const QPoint above = (peak - QPointF(0, reach)).toPoint();
    QCOMPARE(drawn.image.pixel(above) & 0xffffff, 0xff0000u);
    const double beyond = std::max(curveWidth / 2, pointRadius) + 2;
    QVERIFY(!near(drawn.image.pixel((peak - QPointF(0, beyond)).toPoint()), 0xff0000u));
}

void TestAdvancePlot::loneBinIsADot()
{
    AdvanceTable table;
    for (int i = 0; i < 50; ++i)
        table.FileBin(43, 300, 5, 120, 14);
    const Drawn drawn = draw(table.readAll());
    QVERIFY(drawn.frame.range.firstBin <= 43 && drawn.frame.range.lastBin >= 43);
    QCOMPARE(at(drawn, 43, 5), 0xff0000u);
    QVERIFY(!near(at(drawn, 44, 5), 0xff0000u));
}

void TestAdvancePlot::referenceBandAndOutsideMark()
{
    AdvanceTable table;
    table.FileBin(30, 300, 10, 120, 14);
    table.FileBin(31, 300, 20, 120, 14);
    ReferenceCurve reference;
    for (int bin = 25; bin <= 35; ++bin)
        reference.advance[bin] = 10;
    const Drawn drawn = draw(table.readAll(), &reference, 2, CurveRange{20, 40, 0, 25});
    QCOMPARE(at(drawn, 28, 11.5), 0x00ff00u);        // inside the band, away from the lines
    QVERIFY(!near(at(drawn, 28, 13.5), 0x00ff00u));  // above it
    // The reference line, dashed: blue over a good part of its length.
    const QPoint from = drawn.frame.pointOf(26, 10).toPoint();
    const QPoint to = drawn.frame.pointOf(29, 10).toPoint();
    int blue = 0;
    for (int x = from.x(); x < to.x(); ++x)
        blue += near(drawn.image.pixel(x, from.y()) & 0xffffff, 0x0000ffu) ? 1 : 0;
    QVERIFY2(blue > (to.x() - from.x()) / 3, qPrintable(QString::number(blue)));
    QCOMPARE(at(drawn, 30, 10), 0xff0000u);  // within the tolerance: no ring
    const double ring = testLook().outsideRadius * drawn.frame.scale;
    const QPointF out = drawn.frame.pointOf(31, 20);
    // At the ring's top its pen, two pixels wide, covers one pixel whole: the one on the
    // radius, or its neighbour above or below where the frame (which follows the labels' font)
    // puts the bin between pixels.
    QStringList column;
    for (const double dy : {0.0, -1.0, 1.0}) {
        const QRgb pixel = drawn.image.pixel((out + QPointF(0, dy - ring)).toPoint()) & 0xffffff;
        column << QString::number(pixel, 16);
        if (pixel == 0xff00ffu)
            break;
    }
    QVERIFY2(column.last() == QLatin1String("ff00ff"), qPrintable(column.join(u' ')));
    const QPointF in = drawn.frame.pointOf(30, 10);
    QVERIFY((drawn.image.pixel((in + QPointF(-ring, 0)).toPoint()) & 0xffffff) != 0xff00ffu);
}

void TestAdvancePlot::givenRangeAndFrame()
{
    AdvanceTable table;
    table.FileBin(60, 300, 15, 120, 14);
    const CurveRange range{10, 200, 0, 40};
    const Drawn drawn = draw(table.readAll(), nullptr, 1, range);
    QCOMPARE(drawn.frame.range, range);
    const AdvancePlotFrame same =
        advancePlotFrame(QRectF(QPointF(0, 0), QSizeF(PictureSize)), range, testLook());
    QCOMPARE(same.plot, drawn.frame.plot);
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(PictureSize)).contains(drawn.frame.plot));
    QCOMPARE(drawn.frame.binAt(drawn.frame.pointOf(60, 15).x()), 60);
    QCOMPARE(at(drawn, 60, 15), 0xff0000u);
}

void TestAdvancePlot::emptyTableDrawsAxesOnly()
{
    AdvanceTable table;
    const Drawn drawn = draw(table.readAll());
    for (int y = 0; y < drawn.image.height(); ++y) {
        for (int x = 0; x < drawn.image.width(); ++x)
            QVERIFY((drawn.image.pixel(x, y) & 0xffffff) != 0xff0000u);
    }
    // The frame of the plot is drawn.
    const QPoint corner = drawn.frame.plot.bottomLeft().toPoint();
    QVERIFY((drawn.image.pixel(corner) & 0xffffff) != 0xffffffu);
}

QTEST_MAIN(TestAdvancePlot)
#include "tst_advanceplot.moc"
