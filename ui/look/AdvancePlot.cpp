/*
 * Draws measured advance in degrees against rpm, with an optional reference curve, its tolerance
 * band and a separate strip of differences. drawAdvancePlot settles the range, has
 * advancePlotFrame reserve margins for the labels, then paints background, grid, reference,
 * measured curve and legend in that order, each over the last. The AdvancePlotFrame it returns
 * holds range, scale and plot rectangle; drawDifferenceStrip needs that frame so its bars stand
 * under the same bins. Pen widths, dot sizes and fonts follow the frame's one scale, so a small
 * view and a large page keep the same proportions. Both drawing functions save the painter's state
 * and restore it before they return.
 */
#include "ui/look/AdvancePlot.h"

#include "core/BinCoverage.h"
#include "core/StatsReport.h"
#include "ui/look/DotPictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The area height in painter units at which the sizes in AdvancePlotLook apply unscaled.
constexpr double DesignHeight = 400;

double scaleOf(const QRectF& area)
{
    // An area 600 high gives a scale of 1.5 and one 200 high gives 0.5. Lower areas stay at 0.5,
    // so lines and dots do not shrink away.
    return std::max(0.5, area.height() / DesignHeight);
}

QFont labelFont(const AdvancePlotLook& look, double scale)
{
    // The size has its own floor of 8 pixels: 12 label pixels at scale 0.5 would be 6 and become
    // 8. Margins and grid steps are measured with this same font, so they must be worked out from
    // it and not from look.font.
    QFont font = look.font;
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(look.labelPixels * scale))));
    return font;
}

// Grid lines every 1000 rpm while they stay a label apart, else every 2000 or 5000.
int binStep(const CurveRange& range, double plotWidth, double labelWidth)
{
    // Steps are counted in bins of 100 rpm, so 10 bins are 1000 rpm. With a plot 500 wide, 100
    // bins across and labels 40 wide, a step of 10 gives 50, short of the 56 needed, and 20 gives
    // 100 and is taken.
    for (const int step : {10, 20, 50, 100}) {
        const double spacing = plotWidth * step / (range.lastBin - range.firstBin);
        if (spacing >= labelWidth * 1.4)
            return step;
    }
    // Even the widest step is too tight here; it is used all the same, so the caller gets a
    // positive step and its grid loop moves on.
    return 100;
}

// Picks the smallest step whose lines lie at least 1.6 label heights apart. With 300 of height for
// 60 degrees and labels 16 high, 25.6 is needed: a step of 5 gives 25 and fails, 10 gives 50 and
// is taken.
int degreeStep(const CurveRange& range, double plotHeight, double labelHeight)
{
    for (const int step : {1, 2, 5, 10, 20, 50, 100}) {
        const double spacing = plotHeight * step / (range.maxAdvance - range.minAdvance);
        if (spacing >= labelHeight * 1.6)
            return step;
    }
    return 100;
}

QString degreesText(int degrees)
{
    return QString::number(degrees) + QChar(0x00b0);
}

void drawBand(QPainter& painter, const AdvancePlotFrame& frame, const ReferenceCurve& reference,
              double tolerance, const AdvancePlotLook& look)
{
    // The upper edge is gathered left to right and the lower edge, by prepending, right to left.
    // Joined, they walk once round the band; with both in the same direction the outline would
    // cross itself.
    QPolygonF upper;
    QPolygonF lower;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        // This asks whether the bin has a reference value, not whether the value is nonzero, so an
        // advance of 0 counts. Bins without one are skipped, and the band runs straight across the
        // gap.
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
        // The bar is 4 wide at scale 1 and reaches from the upper to the lower tolerance edge.
        painter.fillRect(QRectF(QPointF(upper.front().x() - half, upper.front().y()),
                                QPointF(lower.front().x() + half, lower.front().y())),
                         look.band);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.band);
    painter.drawPolygon(upper + lower);
}

// A run's spread: ±σ about its means, lighter than the tolerance band.
void drawSpread(QPainter& painter, const AdvancePlotFrame& frame, const ReferenceCurve& reference,
                const AdvancePlotLook& look)
{
    // The outline is built as in drawBand, but its half height is each bin's own spread instead of
    // one tolerance for the whole curve.
    QPolygonF upper;
    QPolygonF lower;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (const auto& advance = reference.advance[bin]) {
            upper << frame.pointOf(bin, *advance + reference.spread[bin]);
            lower.prepend(frame.pointOf(bin, *advance - reference.spread[bin]));
        }
    }
    // A single point encloses no area. Its dot from drawReferenceRun still shows where it is.
    if (upper.size() < 2)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.spread);
    painter.drawPolygon(upper + lower);
}

// A run as the reference: a second measured curve, solid, with a dot per bin.
void drawReferenceRun(QPainter& painter, const AdvancePlotFrame& frame,
                      const ReferenceCurve& reference, const AdvancePlotLook& look)
{
    QPolygonF line;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        if (const auto& advance = reference.advance[bin])
            line << frame.pointOf(bin, *advance);
    }
    QPen pen(look.referenceRun, look.referenceWidth * frame.scale);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // With fewer than two points this draws nothing; the dots below still mark a lone bin.
    painter.drawPolyline(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.referenceRun);
    // The dots are a fifth smaller than those of the measured curve, which is drawn over them
    // later.
    const double radius = look.pointRadius * frame.scale * 0.8;
    for (const QPointF& point : line)
        drawDot(painter, point, radius, look.keptDots);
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
    // Other cap styles lengthen each dash by half the pen width at both ends and so eat into the
    // gaps.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawPolyline draws nothing for one point, so a lone reference value is set as a point of the
    // pen's width.
    if (line.size() == 1)
        painter.drawPoint(line.front());
    else
        painter.drawPolyline(line);
}

void drawCurveRuns(QPainter& painter, const AdvancePlotFrame& frame, const TableReading& reading,
                   const std::vector<std::vector<CurvePoint>>& runs, const AdvancePlotLook& look,
                   int binFrames)
{
    // The curve is painted in passes over all runs: lines, solid dots, hollow dots, then the marks
    // for points outside the tolerance. Later passes cover earlier ones, so no line crosses a dot.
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
        // A run of one point has no line, only its dot. Separate runs are not joined, so a break
        // between them stays visible.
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
        // A run of n points gives n - 1 segments; the check above ensures at least one.
        segments.reserve(line.size() - 1);
        for (qsizetype i = 1; i < line.size(); ++i)
            segments.append(QLineF(line[i - 1], line[i]));
        painter.drawLines(segments);
    }
    // A thin bin (fewer frames than a bin needs) is a hollow dot: there, but not to be trusted.
    const auto thin = [&](const CurvePoint& point) {
        // A binFrames of 0 turns the test off, and every point then gets a solid dot.
        return binFrames > 0 && !isCovered(reading.stats[point.bin].frames, binFrames);
    };
    painter.setPen(Qt::NoPen);
    for (const auto& run : runs) {
        for (const CurvePoint& point : run) {
            if (thin(point))
                continue;
            // With ticks the dot itself takes the outside colour. Otherwise it keeps the curve's
            // colour and the ring drawn further down marks it.
            painter.setBrush(look.outsideTicks && point.outside ? look.outside : look.curve);
            drawDot(painter, frame.pointOf(point.bin, point.advance), radius, look.keptDots);
        }
    }
    painter.setPen(QPen(look.curve, std::max(1.0, 1.2 * frame.scale)));
    // The fill hides the line beneath, which makes the dot look hollow. A transparent background
    // could not hide it, so white stands in.
    painter.setBrush(look.background.alpha() > 0 ? look.background : QColor(Qt::white));
    for (const auto& run : runs) {
        for (const CurvePoint& point : run) {
            if (thin(point))
                drawDot(painter, frame.pointOf(point.bin, point.advance), radius, look.keptDots);
        }
    }
    if (look.outsideTicks) {
        // A tick under the plot per bin outside, so the line above stays in sight.
        painter.setPen(
            QPen(look.outside, std::max(1.5, 2.5 * frame.scale), Qt::SolidLine, Qt::FlatCap));
        const double length = 3 * look.pointRadius * frame.scale;
        for (const auto& run : runs) {
            for (const CurvePoint& point : run) {
                // Thin bins get no tick, in keeping with their hollow dots in the curve's colour.
                if (!point.outside || thin(point))
                    continue;
                const double x = frame.pointOf(point.bin, 0).x();
                painter.drawLine(QPointF(x, frame.plot.bottom() - length),
                                 QPointF(x, frame.plot.bottom()));
            }
        }
        // Ticks replace the rings; a look uses one marking or the other.
        return;
    }
    // A ring, not only a colour, so the marking reads also in grey or to a colour-blind eye.
    const double ring = look.outsideRadius * frame.scale;
    painter.setPen(QPen(look.outside, std::max(1.5, 2 * frame.scale)));
    painter.setBrush(Qt::NoBrush);
    for (const auto& run : runs) {
        for (const CurvePoint& point : run) {
            if (point.outside)
                drawDot(painter, frame.pointOf(point.bin, point.advance), ring, look.keptDots);
        }
    }
}

// The two curves' names in the plot's top left corner, on a pale ground.
void drawLegend(QPainter& painter, const AdvancePlotFrame& frame, const AdvancePlotExtras& extras,
                bool referenceIsRun, const AdvancePlotLook& look)
{
    QFont font = labelFont(look, frame.scale);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Spacing follows the font height, so the legend grows with the plot's scale.
    const double pad = metrics.height() * 0.4;
    const double stroke = metrics.height() * 1.6;
    struct Entry {
        QColor colour;
        bool dashed;
        QString name;
    };
    std::vector<Entry> entries;
    if (!extras.curveName.isEmpty())
        entries.push_back({look.curve, false, extras.curveName});
    // The sample line must match what was drawn: solid for a run, as in drawReferenceRun, dashed
    // for a plain curve, as in drawReferenceLine.
    if (!extras.referenceName.isEmpty())
        entries.push_back({referenceIsRun ? look.referenceRun : look.reference, !referenceIsRun,
                           extras.referenceName});
    double width = 0;
    for (const Entry& entry : entries)
        width = std::max(width, metrics.horizontalAdvance(entry.name));
    // The three pads stand left of the sample, between sample and name, and right of the name.
    // With a font height of 20, a pad is 8 and a sample 32, so a longest name of 60 gives a box
    // 116 wide; two entries make it 56 high.
    const QRectF box(frame.plot.left() + pad, frame.plot.top() + pad, stroke + 3 * pad + width,
                     double(entries.size()) * metrics.height() + 2 * pad);
    painter.setPen(QPen(look.grid, 1));
    QColor ground = look.background.alpha() > 0 ? look.background : QColor(Qt::white);
    // An alpha of 220 out of 255 lets a curve under the legend still show faintly.
    ground.setAlpha(220);
    painter.setBrush(ground);
    painter.drawRect(box);
    double y = box.top() + pad;
    for (const Entry& entry : entries) {
        const double middle = y + metrics.height() / 2;
        QPen pen(entry.colour, look.curveWidth * frame.scale * 0.8);
        pen.setStyle(entry.dashed ? Qt::DashLine : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(box.left() + pad, middle),
                         QPointF(box.left() + pad + stroke, middle));
        painter.setPen(look.text);
        // drawText takes the baseline, not the top of the text, hence the added ascent.
        painter.drawText(QPointF(box.left() + 2 * pad + stroke, y + metrics.ascent()), entry.name);
        y += metrics.height();
    }
}

}  // namespace

AdvancePlotLook AdvancePlotLook::print()
{
    // The look differs from the default only in marking outside points with ticks and coloured
    // dots instead of rings.
    AdvancePlotLook look;
    look.outsideTicks = true;
    return look;
}

QPointF AdvancePlotFrame::pointOf(double bin, double advance) const
{
    const PlotPoint p = plotPoint(range, plotRect(), bin, advance);
    return {p.x, p.y};
}

int AdvancePlotFrame::binAt(double x) const
{
    // The leading colons are needed: without them the name would find this member, which takes one
    // argument, and not the free function.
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
    // Both ends are measured because a minus sign can make the lowest label the wider one, as with
    // -10° against 5°.
    const double left = std::max({metrics.horizontalAdvance(degreesText(range.minAdvance)),
                                  metrics.horizontalAdvance(degreesText(range.maxAdvance))}) +
                        2 * pad;
    const double bottom = metrics.height() + 2 * pad;
    // Room on the right for the last rpm label's half and the unit after it, at the top for
    // the highest degree label's half.
    const double right = metrics.horizontalAdvance(QStringLiteral("00000")) / 2 + pad +
                         metrics.horizontalAdvance(QStringLiteral("rpm")) + pad;
    const double top = metrics.height() * 0.6 + pad;
    // With a font height of 20 the pad is 8, the top margin 20 and the bottom margin 36, so an
    // area 400 high leaves a plot 344 high. drawAdvancePlot places its labels by the same
    // fractions of the font height; change them together.
    frame.plot = area.adjusted(left, top, -right, -bottom);
    // In a very small area the margins exceed the space and the rectangle would turn inside out. A
    // 1 by 1 plot at the centre keeps the sizes used in later sums positive.
    if (frame.plot.width() < 1 || frame.plot.height() < 1)
        frame.plot = QRectF(area.center(), QSizeF(1, 1));
    return frame;
}

AdvancePlotFrame drawAdvancePlot(QPainter& painter, const QRectF& area, const TableReading& reading,
                                 const ReferenceCurve* reference, double tolerance,
                                 const AdvancePlotLook& look, std::optional<CurveRange> range,
                                 const AdvancePlotExtras& extras)
{
    // A caller that passes a range keeps the axes fixed; without one they are fitted to the
    // reading, the reference and the tolerance.
    if (!range)
        range = fitRange(reading, reference, tolerance);
    const AdvancePlotFrame frame = advancePlotFrame(area, *range, look);
    const QRectF& plot = frame.plot;
    const QFont font = labelFont(look, frame.scale);
    const QFontMetricsF metrics(font);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    // A transparent background is left unpainted, so whatever the painter already holds stays
    // visible under the plot.
    if (look.background.alpha() > 0)
        painter.fillRect(area, look.background);

    // Five zeros stand for the widest rpm label, so the step does not depend on which labels turn
    // up.
    const int bins =
        binStep(*range, plot.width(), metrics.horizontalAdvance(QStringLiteral("00000")));
    const int degrees = degreeStep(*range, plot.height(), metrics.height());
    const double thin = std::max(1.0, frame.scale);
    painter.setClipRect(area);
    // Grid and labels.
    for (int bin = (range->firstBin + bins - 1) / bins * bins; bin <= range->lastBin; bin += bins) {
        // The loop begins at the first multiple of the step inside the range: from bin 5 with a
        // step of 10, (5 + 9) / 10 * 10 = 10, labelled 1000.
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
    // ceil is used because the range may start below zero, where integer division rounds towards
    // zero. From -7 with a step of 5, ceil(-1.4) * 5 gives -5; the sum used for the bins would
    // give 0 and lose that line.
    const int firstDegree =
        static_cast<int>(std::ceil(double(range->minAdvance) / degrees)) * degrees;
    for (int d = firstDegree; d <= range->maxAdvance; d += degrees) {
        const double y = frame.pointOf(range->firstBin, d).y();
        // The zero line takes the frame's colour to stand out from the other grid lines.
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
    // The unit starts half a label and a gap beyond the plot, clear of a last rpm label centred on
    // the right edge. advancePlotFrame reserves exactly this room.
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
    // The reference goes first so the measured curve lies on top. The clip just set is one dot
    // radius wider on each side, so dots on the first and last bin are not cut in half.
    if (reference) {
        drawBand(painter, frame, *reference, tolerance, look);
        if (reference->fromRun) {
            drawSpread(painter, frame, *reference, look);
            drawReferenceRun(painter, frame, *reference, look);
        } else {
            drawReferenceLine(painter, frame, *reference, look);
        }
    }
    drawCurveRuns(painter, frame, reading, curveRuns(reading, reference, tolerance), look,
                  extras.binFrames);
    // The clip for the data must be lifted before the legend, whose box can be wider than a narrow
    // plot.
    painter.setClipRect(area);
    if (!extras.curveName.isEmpty() || !extras.referenceName.isEmpty())
        drawLegend(painter, frame, extras, reference && reference->fromRun, look);
    painter.restore();
    return frame;
}

void drawDifferenceStrip(QPainter& painter, const QRectF& area, const AdvancePlotFrame& frame,
                         const TableReading& reading, const ReferenceCurve* reference,
                         double tolerance, const AdvancePlotLook& look)
{
    // Without a reference there is no difference to show, and the area stays untouched.
    if (!reference)
        return;
    // The strip's scale: the largest difference, the tolerance and one degree each fit.
    double reach = std::max(1.0, tolerance);
    // The scale takes in every filed bin, also those outside the frame's range, so it does not
    // change when only the range does.
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin) {
        const auto at = reference->at(bin);
        if (at && reading.stats[bin].measured())
            reach = std::max(reach, std::fabs(reading.stats[bin].advance.mean() - *at));
    }
    // Rounding up gives whole degrees for the end labels: a largest difference of 3.4 makes the
    // reach 4. It is at least 1, so the division in yOf is never by zero.
    reach = std::ceil(reach);
    // Only top and height come from the area; left and width are the plot's, which lines the bars
    // up with the curve. The labels are written left of the strip, in the plot's own label margin.
    const QRectF strip(frame.plot.left(), area.top(), frame.plot.width(), area.height());
    const auto yOf = [&](double difference) {
        // In a strip 80 high with a reach of 4, a difference of 2 lies 20 above the centre line
        // and -2 lies 20 below.
        return strip.center().y() - difference / reach * strip.height() / 2;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double thin = std::max(1.0, frame.scale);
    painter.setPen(QPen(look.frame, thin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(strip);
    painter.drawLine(QPointF(strip.left(), yOf(0)), QPointF(strip.right(), yOf(0)));
    QPen dashed(look.reference, thin, Qt::DashLine);
    painter.setPen(dashed);
    for (const double edge : {tolerance, -tolerance})
        painter.drawLine(QPointF(strip.left(), yOf(edge)), QPointF(strip.right(), yOf(edge)));
    const double bins = frame.range.lastBin - frame.range.firstBin;
    // A bar takes 70 percent of its bin's share and at least 1: 100 bins over 600 give 4.2. The
    // inner maximum avoids dividing by zero when the range is a single bin.
    const double width = std::max(1.0, strip.width() / std::max(1.0, bins) * 0.7);
    painter.setPen(Qt::NoPen);
    for (int bin = frame.range.firstBin; bin <= frame.range.lastBin; ++bin) {
        const auto at = reference->at(bin);
        // A bar needs both sides; a bin without a reference value or without a measurement leaves
        // a gap, unlike a bin with no difference only in that nothing was compared.
        if (!at || !reading.stats[bin].measured())
            continue;
        const Comparison c = compare(reading.stats[bin], *at, tolerance);
        const double x = frame.pointOf(bin, 0).x();
        painter.setBrush(c.outside ? look.outside : look.curve);
        // The bar runs from the zero line to the difference, upwards when the measured advance is
        // above the reference.
        painter.drawRect(
            QRectF(QPointF(x - width / 2, yOf(0)), QPointF(x + width / 2, yOf(c.difference))));
    }
    QFont font = look.font;
    font.setPixelSize(
        std::max(8, static_cast<int>(std::lround(look.labelPixels * frame.scale * 0.85))));
    painter.setFont(font);
    painter.setPen(look.text);
    const QFontMetricsF metrics(font);
    // Only the plus sign is added by hand, since the number text brings its own minus: a reach of
    // 4 gives +4°, 0° and -4°.
    for (const double value : {reach, 0.0, -reach}) {
        const QString label =
            (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value) + QChar(0x00b0);
        painter.drawText(
            QPointF(strip.left() - metrics.height() * 0.4 - metrics.horizontalAdvance(label),
                    yOf(value) - metrics.height() / 2 + metrics.ascent()),
            label);
    }
    painter.restore();
}
