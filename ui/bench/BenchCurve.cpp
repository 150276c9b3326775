#include "ui/bench/BenchCurve.h"

#include "core/CellText.h"
#include "core/StatsReport.h"
#include "ui/look/PoolPainting.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// More separate columns than this are drawn again as one.
constexpr int MostColumns = 6;
// Pixels a changed column is drawn beyond each of its sides.
constexpr int PieceMargin = 64;

// The trail's width and its casing's, in the look's pixels.
constexpr double TrailWidth = 3;
constexpr double TrailCasing = 7;

}  // namespace

BenchCurve::BenchCurve(QWidget* parent)
    : QWidget(parent), m_reading(std::make_shared<TableReading>())
{
    // Qt does not clear the widget before a paint, so paintEvent has to cover the whole region it
    // is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(200, 100);
}

void BenchCurve::setReading(std::shared_ptr<const TableReading> reading,
                            const ReferenceCurve* reference, double tolerance)
{
    m_reading = reading ? std::move(reading) : std::make_shared<TableReading>();
    std::optional<ReferenceCurve> kept =
        reference ? std::optional<ReferenceCurve>(*reference) : std::nullopt;
    const bool sameReference = kept == m_reference && tolerance == m_tolerance;
    m_reference = kept;
    m_tolerance = tolerance;
    // A dashed line (the reference's) comes out a shade apart where its dashes are cut by the
    // edges of a part; the legend lies over the bins. With either, the picture is drawn whole.
    const bool inParts =
        !m_reference && m_extras.curveName.isEmpty() && m_extras.referenceName.isEmpty();
    if (!m_stale && sameReference && currentRange() == m_frame.range &&
        (inParts || (curveRuns(*m_reading, reference, tolerance) == m_pictureRuns &&
                     currentCoverage() == m_pictureCoverage))) {
        // A tick whose curve and coverage are those of the kept picture keeps it: only the
        // readout, which tells the bin's frames, follows every reading.
        if (m_hoverBin >= 0)
            request(rect());
        // Otherwise only the columns of the bins that changed are drawn again, in the frame
        // the picture has; a tick changes a few bins of a sweep.
        const QRegion columns = changedColumns();
        if (!columns.isEmpty()) {
            m_changed += columns;
            // The trail and the marker are drawn whole wherever a paint reaches them: a line
            // cut at the edge of what is painted comes out a shade apart.
            const QRect moving = movingBounds();
            request(columns.intersects(moving) ? columns + moving : columns);
        }
        return;
    }
    m_stale = true;
    request(rect());
}

void BenchCurve::request(const QRegion& region)
{
    if (m_paced)
        m_pending += region;
    else
        update(region);
}

void BenchCurve::setPaced(bool paced)
{
    m_paced = paced;
    flushUpdates();
}

void BenchCurve::flushUpdates()
{
    if (!m_pending.isEmpty())
        update(std::exchange(m_pending, QRegion()));
}

std::vector<BenchCurve::BinMark> BenchCurve::currentMarks() const
{
    const ReferenceCurve* reference = m_reference ? &*m_reference : nullptr;
    std::vector<BinMark> marks(TableBins);
    for (const auto& run : curveRuns(*m_reading, reference, m_tolerance)) {
        for (const CurvePoint& point : run) {
            BinMark& mark = marks[std::size_t(point.bin)];
            mark.drawn = true;
            mark.advance = point.advance;
            mark.outside = point.outside;
            mark.thin = m_extras.binFrames > 0 &&
                        !isCovered(m_reading->stats[point.bin].frames, m_extras.binFrames);
        }
    }
    for (const int bin : currentCoverage().wanted) {
        if (bin >= 0 && bin < TableBins)
            marks[std::size_t(bin)].wanted = true;
    }
    return marks;
}

QRect BenchCurve::coverageTextBounds(const Coverage& coverage) const
{
    if (m_extras.binFrames <= 0)
        return {};
    const QFontMetricsF metrics(coverageFont(m_frame));
    const QString text = QString::fromStdString(::coverageText(coverage, m_extras.binFrames));
    const double pad = metrics.height() * 0.4;
    const double width = metrics.horizontalAdvance(text);
    return QRectF(m_frame.plot.right() - pad - width, m_frame.plot.top() + pad, width,
                  metrics.height())
        .adjusted(-3, -3, 3, 3)
        .toAlignedRect();
}

QRegion BenchCurve::changedColumns() const
{
    const std::vector<BinMark> marks = currentMarks();
    const Coverage coverage = currentCoverage();
    QRegion columns;
    if (coverage.covered != m_pictureCoverage.covered || coverage.bins != m_pictureCoverage.bins)
        columns += coverageTextBounds(m_pictureCoverage) | coverageTextBounds(coverage);
    // A bin's dot, its ring, its mark or tick below, and its line to each neighbour.
    const AdvancePlotLook& look = m_look.plot;
    const double reach =
        (std::max(look.pointRadius, look.outsideRadius) + look.curveWidth) * m_frame.scale + 3;
    for (int bin = 0; bin < TableBins && std::size_t(bin) < m_pictureMarks.size(); ++bin) {
        if (marks[std::size_t(bin)] == m_pictureMarks[std::size_t(bin)])
            continue;
        const double left = m_frame.pointOf(bin - 1, 0).x() - reach;
        const double right = m_frame.pointOf(bin + 1, 0).x() + reach;
        columns += QRectF(left, 0, right - left, height()).toAlignedRect() & rect();
    }
    return columns;
}

void BenchCurve::redrawChanged()
{
    // Each part is drawn whole into a picture of its own size, whose edges clip the plot as the
    // whole picture's do; a clip of the painter's own would not hold, the plot sets its own.
    const ReferenceCurve* reference = m_reference ? &*m_reference : nullptr;
    const QRegion parts =
        m_changed.rectCount() > MostColumns ? QRegion(m_changed.boundingRect()) : m_changed;
    for (const QRect& part : parts) {
        // Drawn wider than the part: a line the piece's edge cuts is cut by the raster engine,
        // to a hair apart from the same line drawn whole, near the cut.
        const QRect drawn = part.adjusted(-PieceMargin, 0, PieceMargin, 0) & rect();
        if (drawn == rect()) {
            // As wide as the whole: drawn whole, in place.
            rebuild();
            return;
        }
        QImage piece = blankImage(drawn.size());
        piece.fill(m_look.background);
        {
            QPainter painter(&piece);
            painter.translate(-QPointF(drawn.topLeft()));
            drawAdvancePlot(painter, plotArea(), *m_reading, reference, m_tolerance, m_look.plot,
                            m_frame.range, m_extras);
            drawCoverage(painter, m_frame);
        }
        const qreal ratio = piece.devicePixelRatio();
        QPainter(&m_picture)
            .drawImage(QRectF(part), piece,
                       QRectF(QPointF(part.topLeft() - drawn.topLeft()) * ratio,
                              QSizeF(part.size()) * ratio));
    }
    m_pictureRuns = curveRuns(*m_reading, reference, m_tolerance);
    m_pictureCoverage = currentCoverage();
    m_pictureMarks = currentMarks();
    m_changed = QRegion();
}

void BenchCurve::setMarker(std::optional<BenchModel::Marker> marker,
                           std::vector<HistoryPoint> trail)
{
    const bool moved =
        marker.has_value() != m_marker.has_value() ||
        (marker && (marker->bin != m_marker->bin || marker->advance != m_marker->advance));
    // The trail is judged by its length and newest time; equal lengths make m_trail.back() valid
    // once trail is not empty.
    if (!moved && trail.size() == m_trail.size() &&
        (trail.empty() || trail.back().seconds == m_trail.back().seconds))
        return;
    // Taken while the old marker and trail are still stored, so that their area is repainted too
    // and they do not linger on screen.
    const QRect before = movingBounds();
    m_marker = marker;
    m_trail = std::move(trail);
    // A point beyond the range widens it at once rather than at the next reading.
    const CurveRange& r = m_frame.range;
    if (marker && (marker->bin < r.firstBin || marker->bin > r.lastBin ||
                   marker->advance < r.minAdvance || marker->advance > r.maxAdvance))
        m_stale = true;
    // Only where the trail and the marker were and are now changes, unless the picture does.
    if (m_stale)
        update();
    else
        update(before | movingBounds());
}

void BenchCurve::setLook(const BenchLook& look)
{
    m_look = look;
    m_stale = true;
    update();
}

void BenchCurve::setExtras(const AdvancePlotExtras& extras)
{
    if (extras == m_extras)
        return;
    m_extras = extras;
    m_stale = true;
    update();
}

Coverage BenchCurve::currentCoverage() const
{
    return m_extras.binFrames > 0 ? coverageOf(*m_reading, m_extras.binFrames) : Coverage{};
}

QString BenchCurve::coverageText() const
{
    if (m_extras.binFrames <= 0)
        return {};
    return QString::fromStdString(::coverageText(currentCoverage(), m_extras.binFrames));
}

void BenchCurve::drawCoverage(QPainter& painter, const AdvancePlotFrame& frame) const
{
    if (m_extras.binFrames <= 0)
        return;
    const Coverage coverage = currentCoverage();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The bins the sweep still wants: a short bar on the plot's floor under each.
    QColor wanted = m_look.marker;
    wanted.setAlpha(150);
    const double bins = std::max(1, frame.range.lastBin - frame.range.firstBin);
    const double width = std::max(2.0, frame.plot.width() / bins * 0.6);
    const double height = 6 * frame.scale;
    for (const int bin : coverage.wanted) {
        if (bin < frame.range.firstBin || bin > frame.range.lastBin)
            continue;
        const double x = frame.pointOf(bin, 0).x();
        painter.fillRect(QRectF(x - width / 2, frame.plot.bottom() - height, width, height),
                         wanted);
    }
    const QFont font = coverageFont(frame);
    painter.setFont(font);
    painter.setPen(m_look.dimText);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(::coverageText(coverage, m_extras.binFrames));
    const double pad = metrics.height() * 0.4;
    painter.drawText(QPointF(frame.plot.right() - pad - metrics.horizontalAdvance(text),
                             frame.plot.top() + pad + metrics.ascent()),
                     text);
    painter.restore();
}

QFont BenchCurve::coverageFont(const AdvancePlotFrame& frame) const
{
    QFont font = m_look.plot.font;
    font.setPixelSize(std::max(10, static_cast<int>(std::lround(13 * frame.scale))));
    return font;
}

void BenchCurve::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_stale = true;
}

QRectF BenchCurve::plotArea() const
{
    // Two percent of the height, at least 4: a height of 400 gives 8, a height of 100 gives 4
    // instead of 2.
    const double margin = std::max(4.0, height() * 0.02);
    return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

CurveRange BenchCurve::currentRange() const
{
    const ReferenceCurve* reference = m_reference ? &*m_reference : nullptr;
    return m_marker ? fitRange(*m_reading, reference, m_tolerance, m_marker->bin, m_marker->advance)
                    : fitRange(*m_reading, reference, m_tolerance);
}

QImage BenchCurve::blankImage(const QSize& size) const
{
    const qreal ratio = devicePixelRatioF();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

void BenchCurve::rebuild()
{
    // The kept picture's pixels are drawn over where its size stays: no new picture of a few
    // megabytes for each change.
    if (m_picture.deviceIndependentSize() != QSizeF(size()) ||
        m_picture.devicePixelRatio() != devicePixelRatioF())
        m_picture = blankImage(size());
    m_picture.fill(m_look.background);
    QPainter painter(&m_picture);
    const ReferenceCurve* reference = m_reference ? &*m_reference : nullptr;
    m_frame = drawAdvancePlot(painter, plotArea(), *m_reading, reference, m_tolerance, m_look.plot,
                              currentRange(), m_extras);
    drawCoverage(painter, m_frame);
    m_pictureRuns = curveRuns(*m_reading, reference, m_tolerance);
    m_pictureCoverage = currentCoverage();
    m_pictureMarks = currentMarks();
    m_changed = QRegion();
    m_stale = false;
}

std::optional<QPointF> BenchCurve::markerPoint() const
{
    if (!m_marker)
        return std::nullopt;
    return m_frame.pointOf(m_marker->bin, m_marker->advance);
}

QString BenchCurve::readoutText(int bin) const
{
    QString text = QStringLiteral("%1 rpm").arg(bin * 100);
    if (bin < 0 || bin >= TableBins)
        return text;
    const BinStats& stats = m_reading->stats[bin];
    if (!stats.measured()) {
        text += m_reading->cells[bin].filled()
                    ? QStringLiteral("\n%1\u00b0").arg(m_reading->cells[bin].advance)
                    : QStringLiteral("\nno frames");
    } else {
        text += QStringLiteral("\n%1 frames\nmean %2\u00b0\n\u03c3 %3\u00b0")
                    .arg(stats.frames)
                    .arg(QString::fromStdString(oneDecimalText(stats.advance.mean())),
                         QString::fromStdString(oneDecimalText(stats.advanceDeviation())));
    }
    if (m_reference && m_reference->advance[bin]) {
        // An export's whole degrees as they are; a run's mean with its tenth.
        const double ref = *m_reference->advance[bin];
        text += QStringLiteral("\nref %1\u00b0")
                    .arg(ref == std::round(ref) ? QString::number(ref)
                                                : QString::fromStdString(oneDecimalText(ref)));
        if (stats.measured()) {
            const Comparison c = compare(stats, *m_reference->advance[bin], m_tolerance);
            text +=
                QStringLiteral(" (%1)").arg(QString::fromStdString(signedOneDecimal(c.difference)));
            if (c.outside)
                text += QString::fromLatin1(OutOfToleranceMark);
        }
    }
    return text;
}

void BenchCurve::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // Up to 8 pixels outside the plot still count, so the bins at its edges are easier to hit; -1
    // means no hover.
    const int bin = m_frame.plot.adjusted(-8, -8, 8, 8).contains(at) ? m_frame.binAt(at.x()) : -1;
    if (bin != m_hoverBin) {
        m_hoverBin = bin;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void BenchCurve::leaveEvent(QEvent* event)
{
    if (m_hoverBin >= 0) {
        m_hoverBin = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

QRect BenchCurve::movingBounds() const
{
    const double scale = m_frame.scale;
    QRectF bounds;
    if (m_trail.size() >= 2) {
        QPointF low = m_frame.pointOf(m_trail.front().rpm / 100.0, m_trail.front().advance);
        QPointF high = low;
        for (const HistoryPoint& p : m_trail) {
            const QPointF at = m_frame.pointOf(p.rpm / 100.0, p.advance);
            low = QPointF(std::min(low.x(), at.x()), std::min(low.y(), at.y()));
            high = QPointF(std::max(high.x(), at.x()), std::max(high.y(), at.y()));
        }
        // Half the casing, its square end reaching out along a diagonal.
        const double reach = TrailCasing * 0.75 * scale;
        bounds = QRectF(low - QPointF(reach, reach), high + QPointF(reach, reach));
    }
    if (const auto point = markerPoint()) {
        const double half = std::max(1.0, scale) / 2;
        bounds |= QRectF(QPointF(point->x() - half, m_frame.plot.top() - half),
                         QPointF(point->x() + half, m_frame.plot.bottom() + half));
        const double reach = 9 * scale + scale;
        bounds |= QRectF(*point - QPointF(reach, reach), *point + QPointF(reach, reach));
    }
    if (bounds.isNull())
        return {};
    // A pixel more each way for the antialiasing, and nothing outside the trail's clip.
    return bounds.adjusted(-2, -2, 2, 2).toAlignedRect() &
           m_frame.plot.adjusted(-20, -20, 20, 20).toAlignedRect();
}

void BenchCurve::drawMoving(QPainter& painter, const AdvancePlotFrame& frame) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(frame.plot.adjusted(-20, -20, 20, 20), Qt::IntersectClip);
    const double scale = frame.scale;

    // The trail: the last seconds, fading towards the oldest, in a colour of its own over a
    // casing of the background's, so it stands off the curve it runs along. Square ends close
    // the turns and keep the segments on the raster engine's line rasterizer; round ones would
    // send each through the general stroker, which costs many times more at ten pictures a
    // second.
    if (m_trail.size() >= 2) {
        const double newest = m_trail.back().seconds;
        QColor casing = m_look.background;
        casing.setAlpha(255);
        painter.setPen(QPen(casing, TrailCasing * scale, Qt::SolidLine, Qt::SquareCap));
        for (std::size_t i = 1; i < m_trail.size(); ++i) {
            painter.drawLine(frame.pointOf(m_trail[i - 1].rpm / 100.0, m_trail[i - 1].advance),
                             frame.pointOf(m_trail[i].rpm / 100.0, m_trail[i].advance));
        }
        for (std::size_t i = 1; i < m_trail.size(); ++i) {
            const HistoryPoint& a = m_trail[i - 1];
            const HistoryPoint& b = m_trail[i];
            QColor colour = m_look.trail;
            colour.setAlphaF(std::clamp(1.0 - (newest - b.seconds) / TrailSeconds, 0.35, 1.0));
            painter.setPen(QPen(colour, TrailWidth * scale, Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(frame.pointOf(a.rpm / 100.0, a.advance),
                             frame.pointOf(b.rpm / 100.0, b.advance));
        }
    }
    if (m_marker) {
        const QPointF point = frame.pointOf(m_marker->bin, m_marker->advance);
        QPen line(m_look.marker, std::max(1.0, scale), Qt::DashLine);
        painter.setPen(line);
        painter.drawLine(QPointF(point.x(), frame.plot.top()),
                         QPointF(point.x(), frame.plot.bottom()));
        const double radius = 9 * scale;
        painter.setPen(QPen(m_look.text, 2 * scale));
        painter.setBrush(m_look.marker);
        painter.drawEllipse(point, radius, radius);
    }
}

void BenchCurve::drawReadout(QPainter& painter, const AdvancePlotFrame& frame) const
{
    if (m_hoverBin < 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double scale = frame.scale;
    const QString text = readoutText(m_hoverBin);
    QFont font = m_look.plot.font;
    // At a scale of 2 the text is 30 pixels high; at 0.5 it would be 8, so the minimum of 11
    // applies.
    font.setPixelSize(std::max(11, static_cast<int>(std::lround(15 * scale))));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
    const double pad = metrics.height() * 0.4;
    const double x = frame.pointOf(m_hoverBin, 0).x();
    painter.setPen(QPen(m_look.dimText, 1, Qt::DotLine));
    painter.drawLine(QPointF(x, frame.plot.top()), QPointF(x, frame.plot.bottom()));
    QRectF box(x + pad, frame.plot.top() + pad, bounds.width() + 2 * pad,
               bounds.height() + 2 * pad);
    if (box.right() > frame.plot.right())
        box.moveRight(x - pad);
    painter.setPen(QPen(m_look.dimText, 1));
    painter.setBrush(m_look.panel);
    painter.drawRect(box);
    painter.setPen(m_look.text);
    painter.drawText(box.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignTop, text);
}

QImage BenchCurve::wholePicture() const
{
    QImage image = blankImage(size());
    image.fill(m_look.background);
    QPainter painter(&image);
    // A range once widened for the marker stays so until the picture is next made.
    const AdvancePlotFrame frame = drawAdvancePlot(
        painter, plotArea(), *m_reading, m_reference ? &*m_reference : nullptr, m_tolerance,
        m_look.plot, m_stale ? currentRange() : m_frame.range, m_extras);
    drawCoverage(painter, frame);
    painter.save();
    drawMoving(painter, frame);
    painter.restore();
    drawReadout(painter, frame);
    return image;
}

void BenchCurve::paintEvent(QPaintEvent* event)
{
    // A new picture is asked for with a whole repaint, so only the moving parts change here.
    if (m_stale || m_picture.deviceIndependentSize() != QSizeF(size()))
        rebuild();
    else if (!m_changed.isEmpty())
        redrawChanged();
    const QRect region = event->rect() & rect();
    const qreal ratio = m_picture.devicePixelRatio();
    const QRect pixels =
        QRectF(QPointF(region.topLeft()) * ratio, QSizeF(region.size()) * ratio).toAlignedRect() &
        m_picture.rect();
    if (pixels.isEmpty())
        return;
    // The kept picture under the region, copied as it is into a canvas of the region's size
    // that is let go after the paint: both are of one format.
    QImage canvas(pixels.size(), m_picture.format());
    canvas.setDevicePixelRatio(ratio);
    const qsizetype bytes = pixels.width() * qsizetype(sizeof(QRgb));
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(canvas.scanLine(y),
                    m_picture.constScanLine(pixels.top() + y) + pixels.left() * sizeof(QRgb),
                    bytes);
    }
    const QPointF origin = QPointF(pixels.topLeft()) / ratio;
    paintOnPoolThread(canvas, [&](QPainter& painter) {
        painter.translate(-origin);
        painter.setClipRect(region);
        drawMoving(painter, m_frame);
    });
    QPainter painter(this);
    // Rectangle by rectangle, each clipped to itself: under a clip of several rectangles the
    // raster engine copies span by span, split among the pool's threads and waited for.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.drawImage(origin, canvas);
    }
    painter.setClipping(false);
    drawReadout(painter, m_frame);
}
