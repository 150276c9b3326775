/*
 * Puts a second advance curve and a two-line legend on the chart's plot layer, in that layer's own
 * pixel coordinates. Both drawing functions paint over what the layer already holds, so the order
 * of calls decides what lies on top. Smoothing is off throughout, which keeps lines and text in
 * unblended colours.
 */
#include "ui/look/ReferenceOverlay.h"

#include "ui/look/ChartPictures.h"
#include "ui/look/Fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

QPolygonF referencePoints(const ReferenceCurve& reference)
{
    QPolygonF points;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        // A bin without a value adds no point, so the polyline runs straight across the gap. Bin
        // 40 at 12 degrees lands at (100, 280).
        if (const auto& advance = reference.advance[bin])
            points << QPointF(5.0 * bin / 2.0, LayerSize.height() - 10.0 * *advance);
    }
    return points;
}

void drawReference(QImage& layer, const ReferenceCurve& reference)
{
    const QPolygonF points = referencePoints(reference);
    if (points.isEmpty())
        return;
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgb(ReferenceRgb), ReferencePenWidth));
    // A polyline needs two points to show anything; a lone bin is drawn as a dot.
    if (points.size() == 1)
        painter.drawPoint(points.front());
    else
        painter.drawPolyline(points);
}

void drawRunLegend(QImage& layer, const QString& curveName, const QString& referenceName)
{
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont font = defaultFont();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    constexpr int Stroke = 16;
    constexpr int Gap = 4;
    // The wider name sets the width, so both strokes start at the same x.
    const int width =
        std::max(metrics.horizontalAdvance(curveName), metrics.horizontalAdvance(referenceName));
    const int right = LayerSize.width() - 6;
    const int left = right - width - Stroke - Gap;
    int y = 6;
    const std::pair<QRgb, const QString*> lines[] = {{0xffff0000, &curveName},
                                                     {ReferenceRgb, &referenceName}};
    for (const auto& [rgb, name] : lines) {
        const int middle = y + metrics.height() / 2;
        painter.setPen(QPen(QColor::fromRgb(rgb), ReferencePenWidth));
        painter.drawLine(left, middle, left + Stroke, middle);
        painter.setPen(Qt::black);
        // drawText places the baseline, hence the ascent below the row's top.
        painter.drawText(left + Stroke + Gap, y + metrics.ascent(), *name);
        y += metrics.height() + 2;
    }
}
