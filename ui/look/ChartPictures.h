// The advance chart's pictures: the fixed axes picture with its pixel-font labels, the blank
// picture the plot layer starts from, and the curve drawn on that layer.
#pragma once

#include "core/AdvanceTable.h"

#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QSize>

#include <array>
#include <string_view>

constexpr QSize AxesPictureSize{654, 518};
constexpr QSize LayerSize{500, 400};
// Places on the CHART page.
constexpr QPoint AxesPicturePos{16, 14};
constexpr QPoint LayerPos{100, 63};
constexpr QPoint HiddenBlankPos{538, 397};
// Layer pixel (x, y) lies over axes-picture pixel (x, y) + LayerInAxes.
constexpr QPoint LayerInAxes = LayerPos - AxesPicturePos;

// The axes, frame, ticks, labels and titles, black on white.
QImage axesPicture();

// Every pixel white.
QImage blankPicture();

// The curve's points in layer coordinates: (0, 410) and then one point per filled even bin
// from 10 to 200, at x = 5 b / 2, y = 400 - 10 a. Only the start when nothing is plotted.
QPolygon curvePoints(const std::array<BinCells, TableBins>& bins);

// Draws the curve in pure red, 5 pixels wide, without smoothing; nothing when no bin plots.
void drawCurve(QImage& layer, const std::array<BinCells, TableBins>& bins);

// The bold pixel font of the axes picture: glyphs 9 pixels high, set on an 8-pixel pitch.
constexpr int GlyphHeight = 9;
constexpr int GlyphPitch = 8;
int pixelTextWidth(std::string_view text);
// Sets text in black with its top-left pixel at (left, top).
void drawPixelText(QImage& image, int left, int top, std::string_view text);
