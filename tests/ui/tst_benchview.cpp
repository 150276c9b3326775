// The bench view: digits that scale with the window (at 1920x1080 the speed's digits are at
// least a tenth of the height, the advance's as large), the lamp and figures for the states of
// the link, the marker where the curve puts the current bin, the hover readout, full screen
// and the look; the curve and the strip on screen, repainted piece by piece from what they keep,
// are what drawing them whole afresh gives. On the view's own clock: the figures change at most
// ten times a second, a burst of frames ends on its last, the marker follows every refresh, and
// looks that bring nothing new paint nothing.
#include "core/AdvanceTable.h"
#include "core/ProcessState.h"
#include "ui/bench/BenchButtons.h"
#include "ui/bench/BenchCurve.h"
#include "ui/bench/BenchDigits.h"
#include "ui/bench/BenchLampBar.h"
#include "ui/bench/BenchStrip.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/forms/Unit1.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// What the view is fed, changed by each test.
struct FakeLink {
    LinkInput link{0, {}, 0, false, "/dev/ttyUSB0"};
    std::optional<FrameFigures> figures;

    BenchFeed feed()
    {
        BenchFeed fed;
        fed.link = [this] { return link; };
        fed.figures = [this] { return figures; };
        return fed;
    }
    void frames(std::uint64_t more)
    {
        link.counters.framesDecoded += more;
        link.counters.bytesReceived += 11 * more;
    }
};

// A view fed by a fake link, on a clock of the test's own.
struct ClockedView {
    FakeLink fake;
    double clock = 0;
    BenchWindow view;

    ClockedView() : view(clockedFeed(fake, clock)) {}
    static BenchFeed clockedFeed(FakeLink& fake, double& clock)
    {
        BenchFeed fed = fake.feed();
        fed.clock = [&clock] { return clock; };
        return fed;
    }
};

// Every bin from first to last filed once, at the advance of its bin divided by per.
TableReading filedBins(int first, int last, int per)
{
    AdvanceTable table;
    for (int bin = first; bin <= last; ++bin)
        table.FileBin(bin, 300, per > 0 ? bin / per : 10, 120, 14);
    return table.readAll();
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

FrameFigures figuresOf(std::int32_t rpm, std::int32_t advance = 5,
                       Polarity polarity = Polarity::None)
{
    return {polarity, rpm, 281, advance, 125, 14};
}

// What the screen shows of widget, a window of its own.
QImage onScreen(QWidget& widget)
{
    return widget.screen()
        ->grabWindow(widget.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage asShown(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// One state of the curve: where the engine is and the trail behind it.
struct CurveStep {
    std::optional<BenchModel::Marker> marker;
    std::vector<HistoryPoint> trail;
};

// count steps of the engine from bin from, step bins and advance apart, each with the trail of
// the points before it (the last 3 seconds at ten points a second).
std::vector<CurveStep> engineSteps(int from, int step, int advanceStep, int count)
{
    std::vector<CurveStep> steps;
    std::vector<HistoryPoint> points;
    for (int i = 0; i < count; ++i) {
        const int bin = 20 + (from - 20 + i * step) % 61;
        const int advance = 5 + (i * advanceStep) % 25;
        points.push_back({i * 0.1, bin * 100, advance});
        if (points.size() > 30)
            points.erase(points.begin());
        steps.push_back({BenchModel::Marker{bin, advance}, points});
    }
    return steps;
}

// One refresh of the view at a time on its clock, after a clear or a hide when asked, and the
// time the strip's right edge shows after it.
struct StripStep {
    double at = 0;
    double stripShows = 0;
    enum { Refresh, ClearFirst, HideFirst } how = Refresh;
};

std::deque<HistoryPoint> history(int count, int rpmStep, double gapAt = -1)
{
    std::deque<HistoryPoint> points;
    double t = 0;
    for (int i = 0; i < count; ++i) {
        t += i == int(gapAt) ? 2.5 : 0.1;
        points.push_back({t, 2000 + (i * rpmStep) % 9000, (i * 7) % 30 - 3});
    }
    return points;
}

// Notes the region of every paint a widget is given.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

Q_DECLARE_METATYPE(LampState)
Q_DECLARE_METATYPE(FrameFigures)
Q_DECLARE_METATYPE(std::vector<StripStep>)

class TestBenchView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void digitsScaleWithTheView_data();
    void digitsScaleWithTheView();
    void lampAndFigures_data();
    void lampAndFigures();
    void digitsRepaintWhatChanged_data();
    void digitsRepaintWhatChanged();
    void markerOnTheCurrentBin();
    void hoverReadout();
    void fullScreenAndLook();
    void curveRepaintsAsDrawnWhole_data();
    void curveRepaintsAsDrawnWhole();
    void stripRepaintsAsDrawnWhole_data();
    void stripRepaintsAsDrawnWhole();
    void stripMovesTwiceASecond_data();
    void stripMovesTwiceASecond();
    void figuresAtMostTenTimesASecond_data();
    void figuresAtMostTenTimesASecond();
    void burstEndsOnTheNewest_data();
    void burstEndsOnTheNewest();
    void markerFollowsEachRefresh_data();
    void markerFollowsEachRefresh();
    void nothingRepaintsWhenNothingChanges_data();
    void nothingRepaintsWhenNothingChanges();
    void wiredIntoTheMainWindow();
};

void TestBenchView::digitsScaleWithTheView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("least");  // pixels
    QTest::newRow("full screen 1920x1080") << QSize(1920, 1080) << 108;
    QTest::newRow("1366x768") << QSize(1366, 768) << 77;
    QTest::newRow("half of 1080p") << QSize(960, 540) << 54;
    QTest::newRow("narrow and tall") << QSize(1000, 1400) << 80;
}

void TestBenchView::digitsScaleWithTheView()
{
    QFETCH(QSize, size);
    QFETCH(int, least);
    FakeLink fake;
    BenchWindow view(fake.feed());
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    BenchDigits* digits = view.digits();
    QVERIFY2(digits->rpmDigitHeight() >= least,
             qPrintable(QString::number(digits->rpmDigitHeight())));
    QCOMPARE(digits->advanceDigitHeight(), digits->rpmDigitHeight());
    QVERIFY(digits->smallDigitHeight() < digits->rpmDigitHeight());
    QVERIFY(digits->smallDigitHeight() >= digits->rpmDigitHeight() / 4);
    // Half the height, about half the digits.
    const int big = digits->rpmDigitHeight();
    view.resize(size / 2);
    QTRY_VERIFY(digits->rpmDigitHeight() < big * 0.6);
    QVERIFY(digits->rpmDigitHeight() > big * 0.35);
}

void TestBenchView::lampAndFigures_data()
{
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("missedTicks");
    QTest::addColumn<bool>("capture");
    QTest::addColumn<FrameFigures>("shown");
    QTest::addColumn<LampState>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("rpm");
    QTest::addColumn<QString>("polarity");
    const FrameFigures live = figuresOf(4300, 5, Polarity::Negative);
    QTest::newRow("frames flowing") << 0 << 0 << false << live << LampState::Live << "LINK OK"
                                    << "4300"
                                    << "NEGATIVE";
    QTest::newRow("bytes skipped")
        << 23 << 0 << false << live << LampState::Troubled << "LINK ERRORS"
        << "4300"
        << "NEGATIVE";
    QTest::newRow("watchdog fired") << 0 << 4 << false << live << LampState::Lost << "NO CONNECTION"
                                    << "4300"
                                    << "NEGATIVE";
    // The capture's last frame, polarity included.
    QTest::newRow("capture shown") << 0 << 9 << true << figuresOf(5700, 9, Polarity::Positive)
                                   << LampState::Capture << "CAPTURE"
                                   << "5700"
                                   << "POSITIVE";
}

void TestBenchView::lampAndFigures()
{
    QFETCH(int, skipped);
    QFETCH(int, missedTicks);
    QFETCH(bool, capture);
    QFETCH(FrameFigures, shown);
    FakeLink fake;
    BenchWindow view(fake.feed());
    AdvanceTable table;
    table.FileBin(57, 400, 9, 120, 14);
    view.showReading(table.readAll(), nullptr, 1);
    // Frames flowing first, as live.
    fake.frames(50);
    fake.figures = figuresOf(4300, 5, Polarity::Negative);
    view.refresh();
    QTest::qWait(120);
    fake.frames(10);
    fake.link.counters.bytesSkipped += skipped;
    fake.link.missedTicks = missedTicks;
    fake.link.captureShown = capture;
    if (capture)
        fake.link.source = "run.bin";
    fake.figures = shown;
    view.refresh();
    QTEST(view.lampBar()->lamp().state, "state");
    QTEST(text(view.lampBar()->lamp().word), "word");
    QCOMPARE(text(view.lampBar()->lamp().source),
             capture ? QStringLiteral("run.bin") : QStringLiteral("/dev/ttyUSB0"));
    QTEST(text(view.digits()->figures().rpm), "rpm");
    QTEST(text(view.digits()->figures().polarity), "polarity");
    // The figures stay on screen while the link is down, but the marker does not.
    QCOMPARE(view.curve()->markerPoint().has_value(), missedTicks <= 3 || capture);
}

void TestBenchView::digitsRepaintWhatChanged_data()
{
    QTest::addColumn<FrameFigures>("next");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QPointF>("untouched");  // a place, in shares of the size, left as it was
    // The widest speed and advance, which reach the edges of their places.
    const FrameFigures first{Polarity::Positive, 24900, 281, -10, 125, 14};
    FrameFigures slower = first;
    slower.rpm = 1800;
    FrameFigures later = first;
    later.advance = 5;
    FrameFigures longer = first;
    longer.delayUs = 1200;
    FrameFigures turned = first;
    turned.polarity = Polarity::Negative;
    QTest::newRow("the speed") << slower << false << QPointF(0.8, 0.45);
    QTest::newRow("the advance") << later << false << QPointF(0.3, 0.45);
    QTest::newRow("the delay") << longer << false << QPointF(0.3, 0.45);
    QTest::newRow("the polarity") << turned << false << QPointF(0.8, 0.45);
    QTest::newRow("the link lost, nothing else") << first << true << QPointF(-1, -1);
}

// A figure that changes is drawn again where its ink lies and nowhere else, and the screen is
// then what a paint of the whole shows. The figures are drawn small enough for Qt's glyph
// cache: its larger outlined glyphs come out a shade apart from one paint to the next.
void TestBenchView::digitsRepaintWhatChanged()
{
    QFETCH(FrameFigures, next);
    QFETCH(bool, lost);
    QFETCH(QPointF, untouched);
    BenchDigits digits;
    digits.resize(240, 80);
    digits.setFigures(figureTexts(FrameFigures{Polarity::Positive, 24900, 281, -10, 125, 14}),
                      false);
    PaintedRegions regions(&digits);
    digits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&digits));
    QTRY_VERIFY(!regions.painted.isEmpty());
    regions.painted = QRegion();
    digits.setFigures(figureTexts(next), lost);
    QTRY_VERIFY(!regions.painted.isEmpty());
    const QRegion painted = regions.painted;
    const QImage shown = onScreen(digits);
    digits.repaint();
    QCOMPARE(shown, onScreen(digits));
    if (untouched.x() < 0) {
        QCOMPARE(painted, QRegion(digits.rect()));
    } else {
        const QPoint place(int(untouched.x() * digits.width()),
                           int(untouched.y() * digits.height()));
        QVERIFY(!painted.contains(place));
    }
}

void TestBenchView::markerOnTheCurrentBin()
{
    FakeLink fake;
    BenchWindow view(fake.feed());
    view.resize(1200, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    AdvanceTable table;
    for (int bin = 20; bin <= 80; ++bin)
        table.FileBin(bin, 300, bin / 4, 120, 14);
    view.showReading(table.readAll(), nullptr, 1);
    fake.frames(5);
    fake.figures = figuresOf(4300, 11);
    view.refresh();
    QTRY_VERIFY(view.curve()->markerPoint().has_value());
    view.curve()->repaint();
    const AdvancePlotFrame& frame = view.curve()->frame();
    const QPointF marker = *view.curve()->markerPoint();
    QCOMPARE(marker, frame.pointOf(43, 11));
    QCOMPARE(frame.binAt(marker.x()), 43);
    QVERIFY(frame.plot.contains(marker));
    // The engine moves: so does the point, to the right and up with speed and advance.
    QTest::qWait(120);
    fake.frames(5);
    fake.figures = figuresOf(6100, 15);
    view.refresh();
    const QPointF moved = *view.curve()->markerPoint();
    QCOMPARE(moved, frame.pointOf(61, 15));
    QVERIFY(moved.x() > marker.x());
    QVERIFY(moved.y() < marker.y());
    // The marker is drawn there, in the marker's colour.
    const QImage picture = view.curve()->grab().toImage();
    const QColor drawn = picture.pixelColor(moved.toPoint());
    QCOMPARE(drawn.rgb(), BenchLook::light().marker.rgb());
}

void TestBenchView::hoverReadout()
{
    FakeLink fake;
    BenchWindow view(fake.feed());
    view.resize(1200, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    AdvanceTable table;
    table.FileBin(43, 300, 4, 120, 14);
    table.FileBin(43, 300, 5, 120, 14);
    table.FileBin(43, 300, 6, 120, 14);
    table.FileBin(50, 300, 9, 120, 14);
    ReferenceCurve reference;
    reference.advance[43] = 8;
    view.showReading(table.readAll(), &reference, 2);
    view.curve()->repaint();
    QCOMPARE(view.curve()->readoutText(43),
             QStringLiteral("4300 rpm\n3 frames\nmean 5.0\u00b0\n\u03c3 0.8\u00b0\nref 8\u00b0 "
                            "(-3.0) !"));
    QCOMPARE(view.curve()->readoutText(44), QStringLiteral("4400 rpm\nno frames"));
    const QPointF at = view.curve()->frame().pointOf(43, 5);
    QTest::mouseMove(view.curve(), at.toPoint());
    QTRY_COMPARE(view.curve()->hoveredBin(), 43);
}

void TestBenchView::fullScreenAndLook()
{
    FakeLink fake;
    BenchWindow view(fake.feed());
    view.open(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY(view.isFullScreen());
    QCOMPARE(view.buttons()->fullScreenButton()->text(), QStringLiteral("Leave full screen"));
    QTest::keyClick(&view, Qt::Key_Escape);
    QTRY_VERIFY(!view.isFullScreen());
    QCOMPARE(view.buttons()->fullScreenButton()->text(), QStringLiteral("Full screen"));
    view.buttons()->fullScreenButton()->click();
    QTRY_VERIFY(view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY(!view.isFullScreen());
    const QColor before = view.digits()->grab().toImage().pixelColor(2, 2);
    QCOMPARE(before.rgb(), BenchLook::light().background.rgb());
    view.buttons()->lookButton()->click();
    QVERIFY(view.dark());
    QCOMPARE(view.digits()->grab().toImage().pixelColor(2, 2).rgb(),
             BenchLook::dark().background.rgb());
    QTest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!view.dark());
}

void TestBenchView::curveRepaintsAsDrawnWhole_data()
{
    QTest::addColumn<std::vector<CurveStep>>("steps");
    QTest::addColumn<bool>("reference");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("hover");
    // -1: no tick between the steps; otherwise a tick after each step files a frame into a
    // filled bin, its advance this many degrees off the bin's (0 keeps the curve as it is).
    QTest::addColumn<int>("tickShift");
    // The frames a bin needs (0: none): thin bins hollow, the coverage and the bins wanted.
    QTest::addColumn<int>("binFrames");
    QTest::newRow("no marker") << std::vector<CurveStep>{{}} << false << false << -1 << -1 << 0;
    QTest::newRow("sweep") << engineSteps(30, 1, 1, 12) << false << false << -1 << -1 << 0;
    QTest::newRow("jumping") << engineSteps(25, 37, 11, 12) << false << false << -1 << -1 << 0;
    QTest::newRow("jumping, reference, dark")
        << engineSteps(25, 37, 11, 8) << true << true << -1 << -1 << 0;
    QTest::newRow("sweep under the readout")
        << engineSteps(40, 1, 1, 8) << true << false << 43 << -1 << 0;
    std::vector<CurveStep> widening = engineSteps(30, 2, 3, 4);
    widening.push_back({BenchModel::Marker{150, 48}, widening.back().trail});
    widening.push_back({});
    QTest::newRow("beyond the range, then gone") << widening << false << false << -1 << -1 << 0;
    QTest::newRow("ticks that keep the curve")
        << engineSteps(30, 1, 1, 10) << true << false << -1 << 0 << 0;
    QTest::newRow("ticks that keep the curve, under the readout")
        << engineSteps(40, 1, 1, 8) << true << true << 41 << 0 << 0;
    QTest::newRow("ticks that move the curve")
        << engineSteps(25, 37, 11, 8) << true << false << -1 << 4 << 0;
    widening.push_back({BenchModel::Marker{40, 10}, widening.back().trail});
    QTest::newRow("beyond the range, then back, with ticks")
        << widening << false << false << -1 << 0 << 0;
    // Without a reference a tick draws only the columns of the bins it changed again.
    QTest::newRow("ticks that move the curve, no reference")
        << engineSteps(25, 37, 11, 8) << false << false << -1 << 4 << 0;
    QTest::newRow("ticks that move the curve, no reference, dark, under the readout")
        << engineSteps(40, 1, 1, 8) << false << true << 42 << 3 << 0;
    QTest::newRow("ticks that move the curve, bins that need frames")
        << engineSteps(30, 1, 1, 10) << false << false << -1 << 2 << 2;
}

void TestBenchView::curveRepaintsAsDrawnWhole()
{
    QFETCH(std::vector<CurveStep>, steps);
    QFETCH(bool, reference);
    QFETCH(bool, dark);
    QFETCH(int, hover);
    QFETCH(int, tickShift);
    QFETCH(int, binFrames);
    BenchCurve curve;
    curve.resize(900, 340);
    curve.show();
    QVERIFY(QTest::qWaitForWindowExposed(&curve));
    AdvanceTable table;
    for (int bin = 20; bin <= 80; ++bin) {
        if (bin % 9 != 0)
            table.FileBin(bin, 300, bin / 4 + bin % 3, 120, 14);
    }
    ReferenceCurve curveOf;
    for (int bin = 20; bin <= 80; ++bin)
        curveOf.advance[bin] = bin / 4 + 1;
    const ReferenceCurve* referenceOf = reference ? &curveOf : nullptr;
    AdvancePlotExtras extras;
    extras.binFrames = binFrames;
    curve.setExtras(extras);
    curve.setReading(std::make_shared<TableReading>(table.readAll()), referenceOf, 1);
    curve.setLook(BenchLook::of(dark));
    QTRY_COMPARE(onScreen(curve), asShown(curve.wholePicture()));
    if (hover >= 0) {
        QTest::mouseMove(&curve, curve.frame().pointOf(hover, 10).toPoint());
        QTRY_COMPARE(curve.hoveredBin(), hover);
    }
    PaintedRegions regions(&curve);
    int tickBin = 40;
    for (const auto& step : steps) {
        curve.setMarker(step.marker, step.trail);
        QTRY_COMPARE(onScreen(curve), asShown(curve.wholePicture()));
        if (tickShift < 0)
            continue;
        table.FileBin(tickBin, 300, tickBin / 4 + tickBin % 3 + tickShift, 120, 14);
        tickBin = tickBin % 9 == 8 ? tickBin + 2 : tickBin + 1;
        const TableReading reading = table.readAll();
        const CurveRange before = curve.frame().range;
        regions.painted = QRegion();
        curve.setReading(std::make_shared<TableReading>(reading), referenceOf, 1);
        QTRY_COMPARE(onScreen(curve), asShown(curve.wholePicture()));
        // Each tick fits the range to the reading and the marker as they are now.
        const CurveRange fitted =
            step.marker ? fitRange(reading, referenceOf, 1, step.marker->bin, step.marker->advance)
                        : fitRange(reading, referenceOf, 1);
        QCOMPARE(curve.frame().range, fitted);
        // In the same range, without a reference and the readout, a tick that moves a bin
        // repaints its columns, not the whole.
        if (!reference && hover < 0 && tickShift > 0 && fitted == before)
            QVERIFY(!(QRegion(curve.rect()) - regions.painted).isEmpty());
    }
}

void TestBenchView::stripRepaintsAsDrawnWhole_data()
{
    QTest::addColumn<std::vector<std::deque<HistoryPoint>>>("histories");
    QTest::addColumn<bool>("dark");
    QTest::newRow("empty") << std::vector<std::deque<HistoryPoint>>{{}} << false;
    QTest::newRow("sweep, growing")
        << std::vector{history(50, 40), history(51, 40), history(52, 40)} << false;
    QTest::newRow("jumping, dark") << std::vector{history(300, 3733), history(300, 3739)} << true;
    QTest::newRow("a gap, the spans changing")
        << std::vector{history(120, 300, 60), history(121, 4100, 60), history(40, 10)} << false;
}

void TestBenchView::stripRepaintsAsDrawnWhole()
{
    QFETCH(std::vector<std::deque<HistoryPoint>>, histories);
    QFETCH(bool, dark);
    BenchStrip strip;
    strip.resize(900, 150);
    strip.setLook(BenchLook::of(dark));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    for (const auto& points : histories) {
        strip.setHistory(points, points.empty() ? 0.0 : points.back().seconds + 0.05);
        QTRY_COMPARE(onScreen(strip), asShown(strip.wholePicture()));
    }
    // A new size draws the kept background anew.
    strip.resize(700, 120);
    QTRY_COMPARE(onScreen(strip), asShown(strip.wholePicture()));
}

void TestBenchView::stripMovesTwiceASecond_data()
{
    using S = StripStep;
    QTest::addColumn<std::vector<StripStep>>("steps");
    QTest::newRow("ten refreshes a second")
        << std::vector<S>{{10.0, 10.0}, {10.1, 10.0}, {10.2, 10.0}, {10.4, 10.0},
                          {10.5, 10.5}, {10.6, 10.5}, {10.9, 10.5}, {11.0, 11.0}};
    QTest::newRow("late refreshes, each one moves it")
        << std::vector<S>{{10.0, 10.0}, {10.7, 10.7}, {11.3, 11.3}, {11.5, 11.3}};
    QTest::newRow("a clear moves it at once")
        << std::vector<S>{{10.0, 10.0}, {10.1, 10.0}, {10.2, 10.2, S::ClearFirst}, {10.3, 10.2}};
    QTest::newRow("shown again moves it at once")
        << std::vector<S>{{10.0, 10.0}, {10.1, 10.1, S::HideFirst}, {10.2, 10.1}};
}

void TestBenchView::stripMovesTwiceASecond()
{
    QFETCH(std::vector<StripStep>, steps);
    FakeLink fake;
    double clock = 0;
    BenchFeed feed = fake.feed();
    feed.clock = [&clock] { return clock; };
    BenchWindow view(std::move(feed));
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int rpm = 3000;
    std::size_t points = 0;
    for (const StripStep& step : steps) {
        clock = step.at;
        fake.frames(9);
        rpm += 100;
        fake.figures = figuresOf(rpm);
        if (step.how == StripStep::ClearFirst)
            view.clear();
        if (step.how == StripStep::HideFirst) {
            view.hide();
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        view.refresh();
        QCOMPARE(view.strip()->now(), step.stripShows);
        // What it shows is the history as it was when it moved, drawn whole.
        if (step.stripShows == step.at)
            points = view.model().history().size();
        QCOMPARE(view.strip()->history().size(), points);
        QTRY_COMPARE(onScreen(*view.strip()), asShown(view.strip()->wholePicture()));
    }
    // Every refresh reaches the figures and the history all the same.
    QCOMPARE(text(view.digits()->figures().rpm), QString::number(rpm));
    QVERIFY(view.model().history().size() >= 2);
}

// The figures of frames at rate a second, each frame different, looked at once per frame on
// the view's clock for a number of seconds.
void TestBenchView::figuresAtMostTenTimesASecond_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("least");  // changes seen in all
    QTest::newRow("line rate") << 87.0 << 3.0 << 28;
    QTest::newRow("faster than the line") << 250.0 << 2.0 << 19;
    QTest::newRow("slower than ten a second") << 6.0 << 3.0 << 17;
}

void TestBenchView::figuresAtMostTenTimesASecond()
{
    QFETCH(double, rate);
    QFETCH(double, seconds);
    QFETCH(int, least);
    ClockedView clocked;
    auto& [fake, clock, view] = clocked;
    std::vector<double> changes;
    QString shown = text(view.digits()->figures().rpm);
    const int frames = static_cast<int>(rate * seconds);
    for (int k = 0; k < frames; ++k) {
        clock = 10 + k / rate;
        fake.frames(1);
        fake.figures = figuresOf(1000 + (k * 37) % 15000, k % 30);
        view.refresh();
        const QString now = text(view.digits()->figures().rpm);
        if (now != shown)
            changes.push_back(clock);
        shown = now;
    }
    QVERIFY2(int(changes.size()) >= least, qPrintable(QString::number(changes.size())));
    // In no second do the figures change more than ten times.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto within = std::count_if(changes.begin() + std::ptrdiff_t(i), changes.end(),
                                          [&](double t) { return t < changes[i] + 1.0 - 1e-9; });
        QVERIFY2(within <= 10,
                 qPrintable(QStringLiteral("%1 changes from %2 s").arg(within).arg(changes[i])));
    }
}

// A burst of frames at line rate that ends after a number of them: the look a tenth of a
// second after the last shows the last frame, whenever within an interval it came.
void TestBenchView::burstEndsOnTheNewest_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("ends right after a change") << 88;
    QTest::newRow("ends within an interval") << 92;
    QTest::newRow("ends just before a change") << 95;
    QTest::newRow("a single frame") << 1;
}

void TestBenchView::burstEndsOnTheNewest()
{
    QFETCH(int, frames);
    ClockedView clocked;
    auto& [fake, clock, view] = clocked;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showReading(filedBins(10, 200, 0), nullptr, 1);
    FrameFigures last;
    for (int k = 0; k < frames; ++k) {
        clock = 10 + k / 87.0;
        fake.frames(1);
        last = figuresOf(2000 + 100 * (k % 150), 5 + k % 20);
        fake.figures = last;
        view.refresh();
    }
    // The link stays up; the view's timer would look again a tenth of a second later.
    clock += BenchRefreshMs / 1000.0;
    view.refresh();
    const FigureTexts newest = figureTexts(last);
    QCOMPARE(text(view.digits()->figures().rpm), text(newest.rpm));
    QCOMPARE(text(view.digits()->figures().advance), text(newest.advance));
    QCOMPARE(text(view.digits()->figures().delay), text(newest.delay));
    const int bin = last.rpm / 100;
    QCOMPARE(view.curve()->markerPoint(), view.curve()->frame().pointOf(bin, last.advance));
}

// Refreshes ten times a second, each with a new frame: the marker is where the newest frame
// is after each, the trail ends there, and the marker is drawn there.
void TestBenchView::markerFollowsEachRefresh_data()
{
    QTest::addColumn<int>("binStep");
    QTest::addColumn<int>("advanceStep");
    QTest::newRow("sweep") << 1 << 0;
    QTest::newRow("jumping") << 67 << 7;
}

void TestBenchView::markerFollowsEachRefresh()
{
    QFETCH(int, binStep);
    QFETCH(int, advanceStep);
    ClockedView clocked;
    auto& [fake, clock, view] = clocked;
    view.resize(1200, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showReading(filedBins(10, 200, 10), nullptr, 1);
    // The first look only learns the link.
    clock = 9.9;
    view.refresh();
    int bin = 30;
    int advance = 5;
    for (int k = 0; k < 12; ++k) {
        clock = 10 + k * BenchRefreshMs / 1000.0;
        bin = 10 + (bin - 10 + binStep) % 190;
        advance = (advance + advanceStep) % 25;
        fake.frames(9);
        fake.figures = figuresOf(bin * 100, advance);
        view.refresh();
        // Drawn, in the frame the curve has once drawn (a point beyond its range widens it).
        const QImage drawn = view.curve()->grab().toImage();
        const QPointF at = view.curve()->frame().pointOf(bin, advance);
        QCOMPARE(view.curve()->markerPoint(), std::optional<QPointF>(at));
        QCOMPARE(drawn.pixelColor(at.toPoint()).rgb(), BenchLook::light().marker.rgb());
        const std::vector<HistoryPoint> trail = view.model().trail();
        QVERIFY(!trail.empty());
        QCOMPARE(trail.back().rpm, bin * 100);
    }
}

// After what was shown has settled, looks that bring nothing new paint nothing at all.
void TestBenchView::nothingRepaintsWhenNothingChanges_data()
{
    QTest::addColumn<int>("frames");       // frames before the quiet
    QTest::addColumn<int>("missedTicks");  // the watchdog's count during it
    QTest::newRow("nothing ever arrived") << 0 << 0;
    QTest::newRow("frames, then the link lost") << 40 << 5;
    QTest::newRow("frames, then none, the link kept") << 40 << 0;
}

void TestBenchView::nothingRepaintsWhenNothingChanges()
{
    QFETCH(int, frames);
    QFETCH(int, missedTicks);
    ClockedView clocked;
    auto& [fake, clock, view] = clocked;
    clock = 10;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const TableReading reading = filedBins(43, 43, 5);
    view.showReading(reading, nullptr, 1);
    for (int k = 0; k < frames; ++k) {
        clock += 0.1;
        fake.frames(9);
        fake.figures = figuresOf(4000 + 10 * k, 8);
        view.refresh();
    }
    fake.link.missedTicks = missedTicks;
    // Long enough for the rate, the trail and the 30 s strip to have emptied.
    for (int k = 0; k < 350; ++k) {
        clock += 0.1;
        view.refresh();
    }
    QTest::qWait(50);
    std::vector<std::unique_ptr<PaintedRegions>> regions;
    const std::vector<QWidget*> parts{view.lampBar(), view.digits(), view.curve(), view.strip()};
    for (QWidget* part : parts)
        regions.push_back(std::make_unique<PaintedRegions>(part));
    for (int k = 0; k < 50; ++k) {
        clock += 0.1;
        view.refresh();
        view.showReading(reading, nullptr, 1);
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    for (std::size_t i = 0; i < parts.size(); ++i)
        QVERIFY2(regions[i]->painted.isEmpty(), parts[i]->metaObject()->className());
}

void TestBenchView::wiredIntoTheMainWindow()
{
    MissedTicks.store(0);
    Table.ClearTable();
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    // --bench-view: open from the first show on.
    window->setStartBenchView(true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    BenchWindow* view = window->benchView().window();
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    QVERIFY(view->screen()->availableGeometry().contains(view->frameGeometry()));
    // Each tick's reading reaches it.
    Table.FileBin(43, 300, 5, 120, 14);
    window->Timer1Timer();
    QVERIFY(view->curve()->readoutText(43).contains(QStringLiteral("1 frames")));
    window->benchView().showFrame(figuresOf(4300));
    QTest::qWait(BenchRefreshMs * 3);
    QCOMPARE(text(view->digits()->figures().rpm), QStringLiteral("4300"));
    QCOMPARE(text(view->lampBar()->lamp().source), QStringLiteral("no port"));
    // File > New starts its figures afresh with the table.
    window->New1->trigger();
    window->Timer1Timer();
    QVERIFY(view->curve()->readoutText(43).contains(QStringLiteral("no frames")));
    // View > Bench view opens it again; closing the main window closes it.
    view->hide();
    window->BenchView1->trigger();
    QVERIFY(view->isVisible());
    QCOMPARE(window->BenchView1->shortcut(), QKeySequence(Qt::Key_F11));
    window->close();
    QVERIFY(!view->isVisible());
}

QTEST_MAIN(TestBenchView)
#include "tst_benchview.moc"
