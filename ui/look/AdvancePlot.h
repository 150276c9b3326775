// The advance curve drawn for reading rather than for the CHART page's fixed picture: axes
// scaled to what is measured, the curve through every bin that holds data (a gap stays a gap),
// the reference and its tolerance band, and the bins outside the tolerance marked. One painter
// for every place that draws it: the bench view, a printed report, a picture export.
#pragma once

#include "core/AdvanceTable.h"
#include "core/PlotScale.h"
#include "core/ReferenceCurve.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Colours and sizes. Sizes are in pixels for an area 400 pixels high and grow or shrink with
// the area's height (never below half of these), so one look serves a window and a page.
struct AdvancePlotLook {
    QColor background{255, 255, 255};  // transparent: the area is not filled
    QColor frame{0, 0, 0};
    QColor grid{205, 205, 205};
    QColor text{0, 0, 0};
    QColor curve{200, 0, 0};
    QColor reference{0, 60, 220};
    QColor band{0, 60, 220, 45};
    QColor outside{230, 120, 0};
    QFont font;  // the labels' family and weight; its size comes from labelPixels
    double labelPixels = 14;
    double curveWidth = 3;
    double pointRadius = 3.5;
    double referenceWidth = 2;
    double outsideRadius = 8;  // the ring around a bin outside the tolerance
    // A run as the reference: its curve, and its spread (±σ) drawn lightly beside the band.
    QColor referenceRun{0, 90, 200};
    QColor spread{0, 90, 200, 28};
    // Marks a bin outside the tolerance with a tick under the plot and its dot in the outside
    // colour instead of a ring, so that neighbouring bins never merge into a blob over the
    // line (paper and pictures).
    bool outsideTicks = false;
    // The dots drawn from kept pictures where the plot is drawn on an image (a window drawing
    // it again and again), to a quarter pixel of where they lie.
    bool keptDots = false;

    // Black axes and text on white, for paper and picture files.
    static AdvancePlotLook print();
};

// Where the plot lies in an area: the rectangle inside the axes and the range it shows.
struct AdvancePlotFrame {
    QRectF plot;
    CurveRange range;
    double scale = 1;  // the look's sizes are multiplied by this

    QPointF pointOf(double bin, double advance) const;
    int binAt(double x) const;
    PlotRect plotRect() const { return {plot.left(), plot.top(), plot.width(), plot.height()}; }
};

// What a plot adds when it compares: the frames a bin needs (thin bins drawn hollow; 0 draws
// every bin filled), and the names of the two curves for a legend in the plot's corner (no
// legend while both are empty).
struct AdvancePlotExtras {
    int binFrames = 0;
    QString curveName;
    QString referenceName;

    bool operator==(const AdvancePlotExtras&) const = default;
};

// The frame drawAdvancePlot would use, without drawing: for hover and overlays.
AdvancePlotFrame advancePlotFrame(const QRectF& area, const CurveRange& range,
                                  const AdvancePlotLook& look);

// Draws into area of painter: the background, grid, axes labels ("rpm", "°"), the reference's
// tolerance band and line when reference is given, the measured curve run by run with a dot
// per bin, and a ring around each bin outside the tolerance. range defaults to fitRange() of
// the reading and reference. The painter's state is left as it was. Returns the frame used.
AdvancePlotFrame drawAdvancePlot(QPainter& painter, const QRectF& area, const TableReading& reading,
                                 const ReferenceCurve* reference, double tolerance,
                                 const AdvancePlotLook& look = {},
                                 std::optional<CurveRange> range = std::nullopt,
                                 const AdvancePlotExtras& extras = {});

// The change of mean advance per bin (this run's mean minus the reference) as bars about a zero
// line under a plot drawn in frame's range, with the tolerance as dashed lines; the bins the
// reference has no value for are left empty. Nothing without a reference.
void drawDifferenceStrip(QPainter& painter, const QRectF& area, const AdvancePlotFrame& frame,
                         const TableReading& reading, const ReferenceCurve* reference,
                         double tolerance, const AdvancePlotLook& look);
