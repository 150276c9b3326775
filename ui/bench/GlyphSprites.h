// Large figures drawn from kept pictures of their glyphs. Qt's raster engine keeps glyphs only
// up to 64 pixels; larger ones it hints and fills from their outlines on every paint, which is
// what the bench view's figures cost most at full screen. Each glyph here is drawn once, by the
// same call drawText makes, as its coverage (a byte a pixel, whatever its colour), and then
// only blended into an opaque picture, as the raster engine blends a smoothed fill.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <cstddef>

class GlyphSprites {
public:
    // A glyph's coverage, the device pixel its top left goes to, and its colour.
    struct Placed {
        QPoint at;
        QImage coverage;
        QRgb colour = 0;
    };
    // The glyphs of text in font and colour in rect, placed as QPainter::drawText(rect,
    // alignment, text) places one line, each glyph's origin on the nearest whole pixel of a
    // device of ratio device pixels per pixel.
    QList<Placed> place(const QRectF& rect, int alignment, const QString& text, const QFont& font,
                        const QColor& colour, qreal ratio);
    // Blends the glyphs placed into canvas (32-bit and opaque) whose top left is the device
    // pixel origin.
    static void draw(QImage& canvas, const QPoint& origin, const QList<Placed>& glyphs);
    // Forgets every kept glyph: the fonts changed.
    void clear();
    // How many glyphs are kept, and their bytes.
    int count() const { return static_cast<int>(m_sprites.size()); }
    std::size_t bytes() const { return m_bytes; }

private:
    struct Key {
        QString family;  // the font engine's own, with its size and weight
        int pixels = 0;
        int weight = 0;
        quint32 glyph = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.family, key.pixels, key.weight, key.glyph);
    }
    struct Sprite {
        QImage coverage;  // Alpha8, nothing around the glyph
        QPoint offset;    // of the image's top left from the glyph's origin
    };

    QHash<Key, Sprite> m_sprites;
    std::size_t m_bytes = 0;
};
