#include "ui/look/AdvancePlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double DesignHeight = 400;

double scaleOf(const QRectF& area)
{
    return std::max(0.5, area.height() / DesignHeight);
}

QFont labelFont(const AdvancePlotLook& look, double scale)
{
    QFont font = look.font;
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(look.labelPixels * scale))));
    return font;
}

// Grid lines every 1000 rpm while they stay a label apart, else every 2000 or 5000.
int binStep(const CurveRange& range, double plotWidth, double labelWidth)
{
    for (const int step : {10, 20, 50, 100}) {
        const double spacing = plotWidth * step / (range.lastBin - range.firstBin);
        if (spacing >= labelWidth * 1.4)
            return step;
    }
    return 100;
}

int degreeStep(const CurveRange& range, double plotHeight, double labelHeight)
{
    for (const int step : {1, 2, 5, 10, 20}) {
        const double spacing = plotHeight * step / (range.maxAdvance - range.minAdvance);
        if (spacing >= labelHeight * 1.6)
            return step;
    }
    return 20;
}

QString degreesText(int degrees)
{
    return QString::number(degrees) + QChar(0x00b0);
}

void drawBand(QPainter& painter, const AdvancePlotFrame& frame, const ReferenceCurve& reference,
              double tolerance, const AdvancePlotLook& look)
{
    QPolygonF upper;
    QPolygonF lower;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (const auto& advance = reference.advance[bin]) {
            upper << frame.pointOf(bin, *advance + tolerance);
            lower.prepend(frame.pointOf(bin, *advance - tolerance));
        }
    }
    if (upper.isEmpty())
        return;
    if (upper.size() == 1) {
        // One point: a short bar, so a lone reference point still shows its band.
        const double half = 2 * frame.scale;
        painter.fillRect(QRectF(QPointF(upper.front().x() - half, upper.front().y()),
                                QPointF(lower.front().x() + half, lower.front().y())),
                         look.band);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.band);
    painter.drawPolygon(upper + lower);
}

void drawReferenceLine(QPainter& painter, const AdvancePlotFrame& frame,
                       const ReferenceCurve& reference, const AdvancePlotLook& look)
{
    QPolygonF line;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (const auto& advance = reference.advance[bin])
            line << frame.pointOf(bin, *advance);
    }
    QPen pen(look.reference, look.referenceWidth * frame.scale);
    pen.setStyle(Qt::DashLine);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (line.size() == 1)
        painter.drawPoint(line.front());
    else
        painter.drawPolyline(line);
}

void drawCurveRuns(QPainter& painter, const AdvancePlotFrame& frame,
                   const std::vector<std::vector<CurvePoint>>& runs, const AdvancePlotLook& look)
{
    const double radius = look.pointRadius * frame.scale;
    QPen pen(look.curve, look.curveWidth * frame.scale);
    // Where the dots cover the joins, the run is drawn as flat-ended segments: the raster
    // engine's line rasterizer draws those, while a polyline with round joins goes through its
    // general stroker at many times the cost, to the same shape once the dots are over it.
    const bool dotsCoverJoins = 2 * look.pointRadius >= look.curveWidth;
    pen.setCapStyle(dotsCoverJoins ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const auto& run : runs) {
        if (run.size() < 2)
            continue;
        QPolygonF line;
        for (const CurvePoint& point : run)
            line << frame.pointOf(point.bin, point.advance);
        if (!dotsCoverJoins) {
            painter.drawPolyline(line);
            continue;
        }
        QList<QLineF> segments;
        segments.reserve(line.size() - 1);
        for (qsizetype i = 1; i < line.size(); ++i)
            segments.append(QLineF(line[i - 1], line[i]));
        painter.drawLines(segments);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.curve);
    for (const auto& run : runs) {
        for (const CurvePoint& point : run)
            painter.drawEllipse(frame.pointOf(point.bin, point.advance), radius, radius);
    }
    // A ring, not only a colour, so the marking reads also in grey or to a colour-blind eye.
    const double ring = look.outsideRadius * frame.scale;
    painter.setPen(QPen(look.outside, std::max(1.5, 2 * frame.scale)));
    painter.setBrush(Qt::NoBrush);
    for (const auto& run : runs) {
        for (const CurvePoint& point : run) {
            if (point.outside)
                painter.drawEllipse(frame.pointOf(point.bin, point.advance), ring, ring);
        }
    }
}

}  // namespace

AdvancePlotLook AdvancePlotLook::print()
{
    return AdvancePlotLook{};
}

QPointF AdvancePlotFrame::pointOf(double bin, double advance) const
{
    const PlotPoint p = plotPoint(range, plotRect(), bin, advance);
    return {p.x, p.y};
}

int AdvancePlotFrame::binAt(double x) const
{
    return ::binAt(range, plotRect(), x);
}

AdvancePlotFrame advancePlotFrame(const QRectF& area, const CurveRange& range,
                                  const AdvancePlotLook& look)
{
    AdvancePlotFrame frame;
    frame.range = range;
    frame.scale = scaleOf(area);
    const QFontMetricsF metrics(labelFont(look, frame.scale));
    const double pad = metrics.height() * 0.4;
    const double left = std::max({metrics.horizontalAdvance(degreesText(range.minAdvance)),
                                  metrics.horizontalAdvance(degreesText(range.maxAdvance))}) +
                        2 * pad;
    const double bottom = metrics.height() + 2 * pad;
    // Room on the right for the last rpm label's half and the unit after it, at the top for
    // the highest degree label's half.
    const double right = metrics.horizontalAdvance(QStringLiteral("00000")) / 2 + pad +
                         metrics.horizontalAdvance(QStringLiteral("rpm")) + pad;
    const double top = metrics.height() * 0.6 + pad;
    frame.plot = area.adjusted(left, top, -right, -bottom);
    if (frame.plot.width() < 1 || frame.plot.height() < 1)
        frame.plot = QRectF(area.center(), QSizeF(1, 1));
    return frame;
}

AdvancePlotFrame drawAdvancePlot(QPainter& painter, const QRectF& area, const TableReading& reading,
                                 const ReferenceCurve* reference, double tolerance,
                                 const AdvancePlotLook& look, std::optional<CurveRange> range)
{
    if (!range)
        range = fitRange(reading, reference, tolerance);
    const AdvancePlotFrame frame = advancePlotFrame(area, *range, look);
    const QRectF& plot = frame.plot;
    const QFont font = labelFont(look, frame.scale);
    const QFontMetricsF metrics(font);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    if (look.background.alpha() > 0)
        painter.fillRect(area, look.background);

    const int bins =
        binStep(*range, plot.width(), metrics.horizontalAdvance(QStringLiteral("00000")));
    const int degrees = degreeStep(*range, plot.height(), metrics.height());
    const double thin = std::max(1.0, frame.scale);
    painter.setClipRect(area);
    // Grid and labels.
    for (int bin = (range->firstBin + bins - 1) / bins * bins; bin <= range->lastBin; bin += bins) {
        const double x = frame.pointOf(bin, 0).x();
        painter.setPen(QPen(look.grid, thin));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(look.text);
        const QString label = QString::number(bin * 100);
        const double width = metrics.horizontalAdvance(label);
        painter.drawText(
            QPointF(x - width / 2, plot.bottom() + metrics.height() * 0.4 + metrics.ascent()),
            label);
    }
    const int firstDegree =
        static_cast<int>(std::ceil(double(range->minAdvance) / degrees)) * degrees;
    for (int d = firstDegree; d <= range->maxAdvance; d += degrees) {
        const double y = frame.pointOf(range->firstBin, d).y();
        painter.setPen(QPen(d == 0 ? look.frame : look.grid, thin));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(look.text);
        const QString label = degreesText(d);
        painter.drawText(
            QPointF(plot.left() - metrics.height() * 0.4 - metrics.horizontalAdvance(label),
                    y - metrics.height() / 2 + metrics.ascent()),
            label);
    }
    painter.setPen(look.text);
    painter.drawText(QPointF(plot.right() + metrics.horizontalAdvance(QStringLiteral("00000")) / 2 +
                                 metrics.height() * 0.4,
                             plot.bottom() + metrics.height() * 0.4 + metrics.ascent()),
                     QStringLiteral("rpm"));
    painter.setPen(QPen(look.frame, thin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // The data, clipped to the plot so a point beyond the range does not spill over the labels.
    painter.setClipRect(
        plot.adjusted(-look.pointRadius * frame.scale, 0, look.pointRadius * frame.scale, 0));
    if (reference) {
        drawBand(painter, frame, *reference, tolerance, look);
        drawReferenceLine(painter, frame, *reference, look);
    }
    drawCurveRuns(painter, frame, curveRuns(reading, reference, tolerance), look);
    painter.restore();
    return frame;
}
