// Large figures drawn from kept pictures of their glyphs. Qt's raster engine keeps glyphs only
// up to 64 pixels; larger ones it hints and fills from their outlines on every paint, which is
// what the bench view's figures cost most at full screen. Each glyph here is drawn once, by the
// same call drawText makes, in its colour, and then only copied. The glyphs are laid out and
// drawn on the UI thread; copying them touches no font and may run on another.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>

class QPainter;

class GlyphSprites {
public:
    // A glyph's picture and where its top left goes, in the painter's coordinates.
    struct Placed {
        QPointF at;
        QImage image;
    };
    // The glyphs of text in font and colour in rect, placed as QPainter::drawText(rect,
    // alignment, text) places one line, each glyph's origin on the nearest whole pixel of a
    // device of ratio device pixels per pixel.
    QList<Placed> place(const QRectF& rect, int alignment, const QString& text, const QFont& font,
                        const QColor& colour, qreal ratio);
    // Copies the glyphs placed, over what is there.
    static void draw(QPainter& painter, const QList<Placed>& glyphs);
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
        QRgb colour = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.family, key.pixels, key.weight, key.glyph, key.colour);
    }
    struct Sprite {
        QImage image;   // premultiplied, transparent around the glyph
        QPoint offset;  // of the image's top left from the glyph's origin
    };

    QHash<Key, Sprite> m_sprites;
    std::size_t m_bytes = 0;
};
