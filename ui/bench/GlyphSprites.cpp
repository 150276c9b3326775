#include "ui/bench/GlyphSprites.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

// What the kept glyphs may take; beyond it they are let go and drawn again as needed (a
// resize or a change of look leaves glyphs of sizes and colours no longer shown).
constexpr std::size_t SpriteBudget = 1024 * 1024;
// Pixels around a glyph's box: hinting may move its outline a little past the box, and the
// smoothing reaches a pixel beyond the outline.
constexpr int Margin = 3;

}  // namespace

void GlyphSprites::clear()
{
    m_sprites.clear();
    m_bytes = 0;
}

QList<GlyphSprites::Placed> GlyphSprites::place(const QRectF& rect, int alignment,
                                                const QString& text, const QFont& font,
                                                const QColor& colour, qreal ratio)
{
    QList<Placed> placed;
    if (text.isEmpty())
        return placed;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return placed;
    // Placed as drawText places a single line in a rectangle.
    QPointF origin = rect.topLeft();
    const double width = line.naturalTextWidth();
    const double height = line.height();
    if (alignment & Qt::AlignRight)
        origin.rx() += rect.width() - width;
    else if (alignment & Qt::AlignHCenter)
        origin.rx() += (rect.width() - width) / 2;
    if (alignment & Qt::AlignBottom)
        origin.ry() += rect.height() - height;
    else if (alignment & Qt::AlignVCenter)
        origin.ry() += (rect.height() - height) / 2;

    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const Key key{raw.familyName(), static_cast<int>(std::lround(raw.pixelSize() * ratio)),
                          raw.weight(), glyphs[i]};
            auto found = m_sprites.constFind(key);
            if (found == m_sprites.constEnd()) {
                const QRectF bounds = raw.boundingRect(glyphs[i]);
                const QRect box = QRectF(bounds.topLeft() * ratio, bounds.size() * ratio)
                                      .toAlignedRect()
                                      .adjusted(-Margin, -Margin, Margin, Margin);
                Sprite sprite;
                sprite.offset = box.topLeft();
                QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::transparent);
                {
                    QPainter glyphPainter(&drawn);
                    glyphPainter.setRenderHint(QPainter::TextAntialiasing, true);
                    glyphPainter.setPen(Qt::black);
                    glyphPainter.scale(ratio, ratio);
                    QGlyphRun one;
                    one.setRawFont(raw);
                    one.setGlyphIndexes({glyphs[i]});
                    one.setPositions({QPointF(0, 0)});
                    glyphPainter.drawGlyphRun(-QPointF(box.topLeft()) / ratio, one);
                }
                // The alpha of a black glyph over nothing is its coverage.
                sprite.coverage = drawn.convertToFormat(QImage::Format_Alpha8);
                const auto bytes = static_cast<std::size_t>(sprite.coverage.sizeInBytes());
                if (m_bytes + bytes > SpriteBudget)
                    clear();
                m_bytes += bytes;
                found = m_sprites.insert(key, sprite);
            }
            // The glyph's origin on the nearest whole pixel of the device.
            const QPointF at = (origin + positions[i]) * ratio;
            const QPoint whole(static_cast<int>(std::lround(at.x())),
                               static_cast<int>(std::lround(at.y())));
            placed.append({whole + found->offset, found->coverage, colour.rgb()});
        }
    }
    return placed;
}

void GlyphSprites::draw(QImage& canvas, const QPoint& origin, const QList<Placed>& glyphs)
{
    const QRect bounds = canvas.rect();
    for (const Placed& glyph : glyphs) {
        const QPoint topLeft = glyph.at - origin;
        const QRect target = QRect(topLeft, glyph.coverage.size()) & bounds;
        if (target.isEmpty())
            continue;
        const int red = qRed(glyph.colour);
        const int green = qGreen(glyph.colour);
        const int blue = qBlue(glyph.colour);
        for (int y = target.top(); y <= target.bottom(); ++y) {
            const uchar* cover = glyph.coverage.constScanLine(y - topLeft.y()) - topLeft.x();
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
            for (int x = target.left(); x <= target.right(); ++x) {
                const int a = cover[x];
                if (a == 0)
                    continue;
                const QRgb under = line[x];
                // As the raster engine blends a solid colour by its coverage.
                const auto mix = [a](int over, int was) {
                    return (over * a + was * (255 - a) + 127) / 255;
                };
                line[x] =
                    qRgb(mix(red, qRed(under)), mix(green, qGreen(under)), mix(blue, qBlue(under)));
            }
        }
    }
}
