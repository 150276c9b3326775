// The plot's dots drawn from kept pictures: a smoothed circle costs the raster engine a path
// and a stroke each time, and a curve of two hundred bins is drawn again with every change.
// Each dot is kept per size, pen, brush and quarter pixel of its centre, so what it draws is
// the same wherever the picture lies, whole or in parts.
#pragma once

#include <QPointF>

class QPainter;

// Draws a circle of radius around centre with the painter's pen and brush: from a kept picture
// when kept and the painter draws on an image of whole pixels (moved by whole pixels at most),
// else as QPainter::drawEllipse draws it.
void drawDot(QPainter& painter, const QPointF& centre, double radius, bool kept);
