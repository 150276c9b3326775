/*
 * Turns the bins that have a reference value into points and strokes them as one line, which runs
 * straight across bins without a value.
 */
#include "ui/look/ReferenceOverlay.h"

#include "ui/look/ChartPictures.h"

#include <QPainter>
#include <QPen>

QPolygonF referencePoints(const ReferenceCurve& reference)
{
    QPolygonF points;
    // Odd bins count too, hence the floating point: bin 11 lies at x = 27.5.
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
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
    // A polyline needs two points to show anything.
    if (points.size() == 1)
        painter.drawPoint(points.front());
    else
        painter.drawPolyline(points);
}
