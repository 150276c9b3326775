// The axes picture, the blank picture and the curve of the advance chart.
#include "ui/look/ChartPictures.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstring>

namespace {

// Each row string holds width characters, top row first, and '#' marks an inked pixel.
// drawPixelText reads width characters from every row, so a shorter string would be read past its
// end.
struct Glyph {
    char letter;
    int width;
    const char* rows[GlyphHeight];
};

// Strokes are two pixels wide; the zero carries a diagonal so it never reads as an O or a D.
constexpr Glyph Glyphs[] = {
    {'0',
     6,
     {".####.", "##..##", "##..##", "##.###", "######", "###.##", "##..##", "##..##", ".####."}},
    {'1',
     6,
     {"..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..", "..##..", "######"}},
    {'2',
     6,
     {".####.", "##..##", "....##", "...##.", "..##..", ".##...", "##....", "##....", "######"}},
    {'3',
     6,
     {".####.", "##..##", "....##", "....##", "..###.", "....##", "....##", "##..##", ".####."}},
    {'4',
     6,
     {"...##.", "..###.", ".####.", "##.##.", "##.##.", "######", "...##.", "...##.", "...##."}},
    {'5',
     6,
     {"######", "##....", "##....", "#####.", "....##", "....##", "....##", "##..##", ".####."}},
    {'6',
     6,
     {".####.", "##....", "##....", "#####.", "##..##", "##..##", "##..##", "##..##", ".####."}},
    {'7',
     6,
     {"######", "....##", "....##", "...##.", "...##.", "..##..", "..##..", "..##..", "..##.."}},
    {'8',
     6,
     {".####.", "##..##", "##..##", "##..##", ".####.", "##..##", "##..##", "##..##", ".####."}},
    {'9',
     6,
     {".####.", "##..##", "##..##", "##..##", ".#####", "....##", "....##", "....##", ".####."}},
    {'D',
     6,
     {"#####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "#####."}},
    {'E',
     6,
     {"######", "##....", "##....", "##....", "#####.", "##....", "##....", "##....", "######"}},
    {'G',
     6,
     {".####.", "##..##", "##....", "##....", "##.###", "##..##", "##..##", "##..##", ".####."}},
    {'M',
     7,
     {"##...##", "###.###", "#######", "##.#.##", "##.#.##", "##...##", "##...##", "##...##",
      "##...##"}},
    {'P',
     6,
     {"#####.", "##..##", "##..##", "##..##", "#####.", "##....", "##....", "##....", "##...."}},
    {'R',
     6,
     {"#####.", "##..##", "##..##", "##..##", "#####.", "##.##.", "##..##", "##..##", "##..##"}},
};

// Searches the table from the start, matching the exact case. A letter without a glyph gives null,
// which the text functions treat as a blank.
const Glyph* findGlyph(char letter)
{
    for (const Glyph& glyph : Glyphs) {
        if (glyph.letter == letter)
            return &glyph;
    }
    return nullptr;
}

// The axes picture's geometry, in its own pixels.
constexpr int AxisLeft = 81;     // vertical axis: columns 81 to 83
constexpr int AxisBottom = 449;  // horizontal axis: rows 449 to 451
// Equals degreeTickRow(40), so the frame's top edge and the 40-degree tick share a row.
constexpr int FrameTop = 48;
constexpr int FrameRight = 584;
constexpr int LongDegreeTickLeft = 65;
constexpr int ShortDegreeTickLeft = 72;
constexpr int DegreeTickRight = 80;
constexpr int RpmTickTop = 452;
constexpr int LongRpmTickBottom = 467;
constexpr int ShortRpmTickBottom = 460;
constexpr int DegreeLabelRight = 55;
constexpr int RpmLabelTop = 477;

// Ten pixels per degree, counted upwards: 0 degrees gives row 448, just above the horizontal axis,
// and 40 gives 448 - 400 = 48.
int degreeTickRow(int degrees)
{
    return 448 - 10 * degrees;
}
// Column 84 is the first one right of the vertical axis, and also where the plot layer's column 0
// falls (100 - 16). Four bins of the curve, at 5/2 pixels each, make up one tick.
int rpmTickColumn(int k)
{
    return 84 + 10 * k;
}  // one tick per 400 rpm

// All four edges are inclusive, so equal top and bottom give a line one pixel thick. Pixels are
// written directly and without clipping: the image needs a 32-bit format and the rectangle must
// lie inside it.
void fillRect(QImage& image, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = left; x <= right; ++x)
            line[x] = 0xff000000u;
    }
}

}  // namespace

int pixelTextWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = findGlyph(text[i]);
        const int glyphWidth = glyph ? glyph->width : 0;
        // Letters before the last count a full pitch and the last only its own width, so no
        // trailing gap is measured: "400" gives 8 + 8 + 6 = 22.
        width = i + 1 < text.size() ? width + GlyphPitch : width + glyphWidth;
    }
    return width;
}

void drawPixelText(QImage& image, int left, int top, std::string_view text)
{
    int x = left;
    for (const char letter : text) {
        if (const Glyph* glyph = findGlyph(letter)) {
            for (int row = 0; row < GlyphHeight; ++row) {
                for (int column = 0; column < glyph->width; ++column) {
                    // Pixels outside the image are skipped one by one, so text may hang over an
                    // edge.
                    if (glyph->rows[row][column] == '#' &&
                        image.rect().contains(x + column, top + row))
                        image.setPixel(x + column, top + row, 0xff000000u);
                }
            }
        }
        // A letter without a glyph still takes its pitch, leaving a gap.
        x += GlyphPitch;
    }
}

QImage axesPicture()
{
    QImage image(AxesPictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);

    fillRect(image, AxisLeft, FrameTop, AxisLeft + 2, AxisBottom + 2);
    fillRect(image, AxisLeft, AxisBottom, FrameRight, AxisBottom + 2);
    fillRect(image, LongDegreeTickLeft, FrameTop, FrameRight, FrameTop);
    // Runs down past the axis to the end of a long tick, so it covers the 20000 rpm tick as well.
    fillRect(image, FrameRight, FrameTop, FrameRight, LongRpmTickBottom);

    for (int degrees = 0; degrees <= 40; ++degrees) {
        const bool major = degrees % 5 == 0;
        const int row = degreeTickRow(degrees);
        fillRect(image, major ? LongDegreeTickLeft : ShortDegreeTickLeft, row, DegreeTickRight,
                 row);
        if (major) {
            const std::string label = std::to_string(degrees);
            // Right-aligned on column 55: "40" is 14 wide, so it starts at 56 - 14 = 42. Half the
            // glyph height, 4, puts the middle row on the tick.
            drawPixelText(image, DegreeLabelRight + 1 - pixelTextWidth(label),
                          row - GlyphHeight / 2, label);
        }
    }
    for (int k = 0; k <= 50; ++k) {
        const bool major = k % 5 == 0;
        const int column = rpmTickColumn(k);
        fillRect(image, column, RpmTickTop, column, major ? LongRpmTickBottom : ShortRpmTickBottom);
        if (major) {
            const std::string label = std::to_string(k * 400);
            const int width = pixelTextWidth(label);
            // Centred on the tick: "20000" is 38 wide, so at column 584 it starts at 584 - 37 / 2
            // = 566.
            drawPixelText(image, column - (width - 1) / 2, RpmLabelTop, label);
        }
    }
    drawPixelText(image, 69, 23, "DEG");
    drawPixelText(image, 601, 446, "RPM");
    return image;
}

QImage blankPicture()
{
    // A new QImage has undefined pixels until it is filled.
    QImage image(LayerSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QPolygon curvePoints(const std::array<BinCells, TableBins>& bins)
{
    QPolygon points;
    points.reserve(1 + (LastShownBin - FirstShownBin) / 2 + 1);
    // The start lies ten pixels below the layer, so the curve rises into view from under the
    // bottom left corner.
    points << QPoint(0, LayerSize.height() + 10);
    // Steps over the odd bins, which keeps 5 * bin / 2 exact in integers: bin 10 gives 25. An
    // unfilled bin adds no point, so the line runs straight between its neighbours.
    for (int bin = FirstShownBin; bin <= LastShownBin; bin += 2) {
        if (!bins[bin].filled())
            continue;
        points << QPoint(5 * bin / 2, LayerSize.height() - 10 * bins[bin].advance);
    }
    return points;
}

void drawCurve(QImage& layer, const std::array<BinCells, TableBins>& bins)
{
    const QPolygon points = curvePoints(bins);
    // The start point is present even without data, so a single point means that no bin was
    // plotted.
    if (points.size() < 2)
        return;
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 0, 0), 5));
    painter.drawPolyline(points);
}
