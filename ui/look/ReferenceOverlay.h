// The reference curve on the CHART page's plot layer: a blue polyline, 3 pixels wide, through
// every bin of the reference, drawn under the red curve and only when a reference is loaded.
#pragma once

#include "core/ReferenceCurve.h"

#include <QImage>
#include <QPolygonF>
#include <QRgb>
#include <QString>

constexpr QRgb ReferenceRgb = 0xff0000ff;
constexpr int ReferencePenWidth = 3;

// In layer coordinates, on the red curve's scale: x = 5 b / 2, y = 400 - 10 a, every bin.
QPolygonF referencePoints(const ReferenceCurve& reference);

void drawReference(QImage& layer, const ReferenceCurve& reference);

// With a run as the reference: which line is which, in the layer's top right corner, in black
// beside a stroke of each line's colour, without smoothing (the layer's white is see-through).
void drawRunLegend(QImage& layer, const QString& curveName, const QString& referenceName);
