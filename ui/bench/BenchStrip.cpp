/*
 * Draws speed and advance over one shared time axis, each on a scale of its own. The points, the
 * right edge and the mode (seconds or a capture's frames) are replaced together by the two
 * setters, which ask for a repaint when the picture would differ. Each paint works out one layout
 * from the present size and points and hands it to the background and then to the series, so
 * labels and lines agree. The background has to come first, since it fills the whole picture.
 */
#include "ui/bench/BenchStrip.h"

#include "ui/look/PoolPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The values' span on whole steps, at least one step wide.
template <typename Span, typename Value>
Span spanOf(const std::deque<HistoryPoint>& history, Value value, double step)
{
    // Without points there is no first value to start from, so the scale is one step from zero.
    if (history.empty())
        return {0, step};
    double low = value(history.front());
    double high = low;
    for (const HistoryPoint& p : history) {
        low = std::min(low, double(value(p)));
        high = std::max(high, double(value(p)));
    }
    // Rounded outwards: speeds from 850 to 3200 with a step of 1000 give 0 to 4000, advances from
    // 12 to 18 with a step of 5 give 10 to 20.
    Span span{std::floor(low / step) * step, std::ceil(high / step) * step};
    // Values all equal to one multiple, say 3000, round to the same low and high; widened to 3000
    // to 4000 here, they keep the series from dividing by zero.
    if (span.high - span.low < step)
        span.high = span.low + step;
    return span;
}

}  // namespace

BenchStrip::BenchStrip(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the widget before a paint, so each paint has to cover every pixel; the
    // background's fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 60);
}

namespace {

bool samePoints(const std::deque<HistoryPoint>& kept, const std::vector<HistoryPoint>& points)
{
    // Given both ends of both ranges, so lists of different length compare unequal instead of
    // reading past the shorter one.
    return std::equal(kept.begin(), kept.end(), points.begin(), points.end(),
                      [](const HistoryPoint& a, const HistoryPoint& b) {
                          return a.seconds == b.seconds && a.rpm == b.rpm && a.advance == b.advance;
                      });
}

}  // namespace

void BenchStrip::setHistory(const std::deque<HistoryPoint>& history, double now)
{
    // An empty strip of seconds looks the same whatever its right edge: nothing to paint.
    const bool same = !m_frames && m_history.empty() && history.empty();
    // The test above reads the old mode and points, so it has to stay ahead of these assignments.
    m_history = history;
    m_now = now;
    m_frames = false;
    if (!same)
        update();
}

void BenchStrip::setFrames(const std::vector<HistoryPoint>& points, std::uint64_t frames)
{
    // A capture shown stays as it is between two looks.
    if (m_frames && m_now == double(frames) && samePoints(m_history, points))
        return;
    m_history.assign(points.begin(), points.end());
    m_now = double(frames);
    m_frames = true;
    update();
}

double BenchStrip::extent() const
{
    // Frames count from 1, so 100 frames span 99 steps and frame 1 falls on the left edge. At
    // least 1, because positions are divided by this even for a single frame.
    return m_frames ? std::max(1.0, m_now - 1) : HistorySeconds;
}

void BenchStrip::setLook(const BenchLook& look)
{
    // No picture or layout is kept between paints, so a repaint is enough to show the new look.
    m_look = look;
    update();
}

BenchStrip::Layout BenchStrip::layout() const
{
    Layout at;
    at.font = m_look.plot.font;
    // Letters follow the strip's height: 24 pixels at a height of 200, never under 10. The size in
    // the look's font is not used here.
    at.font.setPixelSize(std::max(10, static_cast<int>(height() * 0.12)));
    const QFontMetricsF metrics(at.font);
    // Measured on a wide speed label, not on the present ones, so the plot's edges stay put when
    // the scales change.
    at.labelWidth = metrics.horizontalAdvance(QStringLiteral("25000")) + metrics.height();
    at.plot = QRectF(rect()).adjusted(at.labelWidth, metrics.height() * 0.8, -at.labelWidth * 0.8,
                                      -metrics.height() * 1.4);
    at.lineWidth = std::max(2.0, height() * 0.018);
    // At a height of 200 the line is 3.6 wide and the inset 9.2. The left side gets none: older
    // points run out to the frame there.
    const double inset = 2 * at.lineWidth + 2;
    at.series = at.plot.adjusted(0, inset, -inset, -inset);
    at.drawable = at.plot.width() >= 10 && at.series.height() >= 10;
    at.rpm = spanOf<Span>(
        m_history, [](const HistoryPoint& p) { return p.rpm; }, 1000);
    at.advance = spanOf<Span>(
        m_history, [](const HistoryPoint& p) { return p.advance; }, 5);
    return at;
}

QImage BenchStrip::blankImage() const
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a 200 by 60 strip at a ratio of 1.5 gets 300 by 90. With the ratio
    // set on the image, painters still work in the widget's coordinates. The pixels hold nothing
    // defined until they are filled.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

void BenchStrip::drawBackground(QPainter& painter, const Layout& at) const
{
    // Filled before the check for room, so a strip too small for a plot still shows a plain
    // ground.
    painter.fillRect(rect(), m_look.background);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(at.font);
    if (!at.drawable)
        return;
    const QRectF& plot = at.plot;
    const QFontMetricsF metrics(at.font);
    const double labelWidth = at.labelWidth;

    // Three parts: every 10 s, or a third of a capture's frames, with the ends labelled on
    // both scales.
    constexpr int Parts = 3;
    painter.setPen(QPen(m_look.plot.grid, 1));
    for (int i = 0; i <= Parts; ++i) {
        const double x = at.series.right() - i * at.series.width() / Parts;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(QPen(m_look.plot.frame, 1));
    painter.drawRect(plot);
    for (int i = 0; i <= Parts; ++i) {
        const double x = at.series.right() - i * at.series.width() / Parts;
        // Counted back from the right edge: 0, 10, 20 and 30 for seconds; for 100 frames 0, 33, 66
        // and 99, labelled as frames 100, 67, 34 and 1.
        const int back = static_cast<int>(std::lround(i * extent() / Parts));
        const QString label =
            m_frames    ? QStringLiteral("frame %1").arg(static_cast<qint64>(m_now) - back)
            : back == 0 ? QStringLiteral("now")
                        : QStringLiteral("-%1 s").arg(back);
        painter.setPen(m_look.plot.text);
        painter.drawText(
            QRectF(x - labelWidth, plot.bottom(), 2 * labelWidth, metrics.height() * 1.4),
            Qt::AlignCenter, label);
    }
    // Centres a text on the height y beside the plot, aligned towards the frame: speed on the
    // left, advance on the right.
    const auto label = [&](double y, const QString& text, const QColor& colour, bool left) {
        painter.setPen(colour);
        const QRectF box = left ? QRectF(0, y - metrics.height() / 2,
                                         plot.left() - metrics.height() * 0.3, metrics.height())
                                : QRectF(plot.right() + metrics.height() * 0.3,
                                         y - metrics.height() / 2, labelWidth, metrics.height());
        painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    };
    // The ends are labelled at the series' area, not at the frame, because that is where the
    // lowest and highest values of the scales are drawn.
    label(at.series.top(), QString::number(at.rpm.high), m_look.stripRpm, true);
    label(at.series.bottom(), QString::number(at.rpm.low), m_look.stripRpm, true);
    label(plot.center().y(), QStringLiteral("rpm"), m_look.stripRpm, true);
    label(at.series.top(), QStringLiteral("%1\u00b0").arg(at.advance.high), m_look.stripAdvance,
          false);
    label(at.series.bottom(), QStringLiteral("%1\u00b0").arg(at.advance.low), m_look.stripAdvance,
          false);
    label(plot.center().y(), QStringLiteral("adv"), m_look.stripAdvance, false);
}

void BenchStrip::drawSeries(QPainter& painter, const Layout& at) const
{
    if (!at.drawable)
        return;
    const QRectF& plot = at.series;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Points older than the span lie left of the plot; the clip keeps their lines off the frame
    // and the labels.
    painter.setClipRect(at.plot.adjusted(1, 1, -1, -1));
    const double across = extent();
    const auto xOf = [&](double seconds) {
        // With the right edge at 100 s and a span of 30 s, a point at 85 s lands in the middle.
        return plot.right() - (m_now - seconds) * plot.width() / across;
    };
    const auto yOf = [&](double value, const Span& span) {
        // Pixel rows grow downwards, so the value is taken off the bottom; the span is never zero
        // wide, which spanOf sees to.
        return plot.bottom() - (value - span.low) * plot.height() / (span.high - span.low);
    };
    // A capture's frames follow one another; only live frames have pauses between them.
    const double gap = m_frames ? across + 1 : BenchModel::GapSeconds;
    // Each run as square-ended segments, which the raster engine's line rasterizer draws; a
    // path with round joins would go through its general stroker at many times the cost.
    QList<QLineF> segments;
    const auto drawOne = [&](auto value, const Span& span, const QColor& colour) {
        // The list serves both series; left filled, it would draw the speed again in the advance's
        // colour.
        segments.clear();
        const HistoryPoint* previous = nullptr;
        QPointF last;
        for (const HistoryPoint& p : m_history) {
            const QPointF point(xOf(p.seconds), yOf(value(p), span));
            // A longer pause adds no segment, and the point after it starts a new run. A point
            // with no neighbour near enough on either side leaves no mark.
            if (previous && p.seconds - previous->seconds <= gap)
                segments.append(QLineF(last, point));
            previous = &p;
            last = point;
        }
        painter.setPen(QPen(colour, at.lineWidth, Qt::SolidLine, Qt::SquareCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawLines(segments);
    };
    // Speed first, so the advance lies on top where the two cross.
    drawOne([](const HistoryPoint& p) { return double(p.rpm); }, at.rpm, m_look.stripRpm);
    drawOne([](const HistoryPoint& p) { return double(p.advance); }, at.advance,
            m_look.stripAdvance);
}

QImage BenchStrip::wholePicture() const
{
    // The same two steps as a paint, but run on the caller's own thread.
    QImage image = blankImage();
    QPainter painter(&image);
    const Layout at = layout();
    drawBackground(painter, at);
    drawSeries(painter, at);
    return image;
}

void BenchStrip::paintEvent(QPaintEvent*)
{
    // The strip moves on a couple of times a second: drawn whole each time, into a picture
    // that is let go at once.
    QImage canvas = blankImage();
    const Layout at = layout();
    // The canvas and the layout are locals taken by reference and the canvas is drawn right below,
    // so the painting has to be finished when this call returns.
    paintOnPoolThread(canvas, [&](QPainter& painter) {
        drawBackground(painter, at);
        drawSeries(painter, at);
    });
    QPainter(this).drawImage(0, 0, canvas);
}
