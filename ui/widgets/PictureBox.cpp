// The picture control behind the chart layers and the logo.
#include "ui/widgets/PictureBox.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    // Qt fills no background before paintEvent, so pixels left unpainted show what lies beneath.
    setAttribute(Qt::WA_NoSystemBackground);
}

const QImage& PictureBox::picture() const
{
    // The source is taken out before it runs, so it runs once at most, even when it yields a null
    // image.
    if (m_source)
        m_picture = std::exchange(m_source, nullptr)();
    return m_picture;
}

void PictureBox::setPicture(QImage picture)
{
    m_source = nullptr;
    // While the picture is on screen, a new one that differs in a few places (the chart's
    // layer, a segment or two changed since the last tick) repaints only those.
    QRegion differs;
    // This must run before m_picture is replaced, since it compares the old pixels with the new
    // and patches m_shown on the way. A stale m_shown has nothing to patch, and a centred picture
    // may be shifted or scaled, so its coordinates are not the control's.
    const bool inPlace =
        !m_shownStale && !m_centered && isVisible() && reshowChanged(m_picture, picture, differs);
    m_picture = std::move(picture);
    m_size = m_picture.size();
    // One rectangle: the window's painter blits into a plain rectangle at once, where a
    // region of many squares sends every line of it through the clipping.
    if (inPlace)
        update(differs.boundingRect());
    else
        changed();
}

// Compares the pictures in squares of 16 pixels, one band of squares at a time, and collects the
// differing ones in changed. On false m_shown is untouched and the caller must have it prepared
// anew; on true it already matches after.
bool PictureBox::reshowChanged(const QImage& before, const QImage& after, QRegion& changed)
{
    constexpr int Square = 16;
    if (before.isNull() || before.size() != after.size() || before.format() != after.format() ||
        before.depth() != 32 || m_shown.size() != after.size())
        return false;
    // Rounded up so that a partial last square counts: a width of 100 gives 7 columns, the last
    // one 4 pixels wide.
    const int columns = (after.width() + Square - 1) / Square;
    std::vector<char> dirty(static_cast<std::size_t>(columns));
    for (int top = 0; top < after.height(); top += Square) {
        const int bottom = std::min(after.height(), top + Square);
        std::fill(dirty.begin(), dirty.end(), 0);
        for (int y = top; y < bottom; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            for (int column = 0; column < columns; ++column) {
                const int left = column * Square;
                const int width = std::min(Square, after.width() - left);
                if (!dirty[column] && std::memcmp(a + left, b + left, width * sizeof(QRgb)) != 0)
                    dirty[column] = 1;
            }
        }
        // Neighbouring dirty squares are joined into one rectangle, cut to the picture at its
        // right edge.
        for (int column = 0; column < columns;) {
            if (!dirty[column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && dirty[column])
                ++column;
            changed +=
                QRect(first * Square, top, (column - first) * Square, bottom - top) & after.rect();
        }
    }
    // Much of it changed: making it whole at the next paint costs less than square by square.
    qsizetype area = 0;
    for (const QRect& square : changed)
        area += qsizetype(square.width()) * square.height();
    // The limit is a third: for 300 by 200 pixels, more than 20000 changed ones give up the
    // patching.
    if (area * 3 > qsizetype(after.width()) * after.height())
        return false;
    // With nothing to clear, the new picture is itself what is drawn, and the assignment only
    // shares its pixels.
    if (!m_transparent) {
        m_shown = after;
        return true;
    }
    for (const QRect& square : changed) {
        // Only the changed parts are cleared of white and copied into m_shown row by row. Both
        // sides are 32-bit premultiplied, as prepared makes them, so the bytes can be copied
        // directly.
        const QImage part = prepared(after.copy(square));
        for (int y = 0; y < square.height(); ++y) {
            std::memcpy(m_shown.scanLine(square.top() + y) + square.left() * sizeof(QRgb),
                        part.constScanLine(y), square.width() * sizeof(QRgb));
        }
    }
    return true;
}

void PictureBox::setPictureSource(QSize size, std::function<QImage()> make)
{
    // The old picture is dropped at once, while m_size already holds the promised size, so
    // fitToPicture works without running the source.
    m_picture = QImage();
    m_source = std::move(make);
    m_size = size;
    changed();
}

void PictureBox::setPictureFile(const QString& path)
{
    // The lambda keeps its own copy of path, as it may run long after this call.
    setPictureSource(QImageReader(path).size(), [path] { return QImage(path); });
}

void PictureBox::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    changed();
}

void PictureBox::setCentered(bool centered)
{
    m_centered = centered;
    // Centring affects only where and how large the picture is drawn, so m_shown stays valid and a
    // repaint is enough.
    update();
}

void PictureBox::fitToPicture()
{
    resize(m_size);
}

void PictureBox::changed()
{
    // Only marks the prepared picture as out of date; shown makes it again at the next paint, so
    // several changes before that cost one preparation.
    m_shown = QImage();
    m_shownStale = true;
    update();
}

const QImage& PictureBox::shown()
{
    if (!m_shownStale)
        return m_shown;
    m_shownStale = false;
    m_shown = prepared(picture());
    return m_shown;
}

QImage PictureBox::prepared(const QImage& source) const
{
    if (!m_transparent || source.isNull())
        return source;
    // Premultiplied, as the window surface is: painting it needs no conversion.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only fully opaque, pure white is cleared; a near white such as 0xfffefefe is still
            // painted. Zero is the fully transparent premultiplied pixel.
            if (line[x] == 0xffffffffu)
                line[x] = 0;
        }
    }
    return image;
}

void PictureBox::paintEvent(QPaintEvent*)
{
    const QImage& image = shown();
    if (image.isNull())
        return;
    QPainter painter(this);
    if (!m_centered) {
        painter.drawImage(0, 0, image);
        return;
    }
    // A picture of 400 by 300 in a control of 200 by 200 shrinks to 200 by 150 and is drawn at (0,
    // 25). A smaller one keeps its size.
    QSize size = image.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
