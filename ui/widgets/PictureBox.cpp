// The picture control behind the chart layers and the logo.
#include "ui/widgets/PictureBox.h"

#include <QImageReader>
#include <QPainter>

#include <utility>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

const QImage& PictureBox::picture() const
{
    if (m_source)
        m_picture = std::exchange(m_source, nullptr)();
    return m_picture;
}

void PictureBox::setPicture(QImage picture)
{
    m_source = nullptr;
    m_picture = std::move(picture);
    m_size = m_picture.size();
    changed();
}

void PictureBox::setPictureSource(QSize size, std::function<QImage()> make)
{
    m_picture = QImage();
    m_source = std::move(make);
    m_size = size;
    changed();
}

void PictureBox::setPictureFile(const QString& path)
{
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
    update();
}

void PictureBox::fitToPicture()
{
    resize(m_size);
}

void PictureBox::changed()
{
    m_shown = QImage();
    m_shownStale = true;
    update();
}

const QImage& PictureBox::shown()
{
    if (!m_shownStale)
        return m_shown;
    m_shownStale = false;
    const QImage& source = picture();
    if (!m_transparent || source.isNull()) {
        m_shown = source;
        return m_shown;
    }
    // Premultiplied, as the window surface is: painting it needs no conversion.
    m_shown = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = m_shown.width();
    for (int y = 0; y < m_shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_shown.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (line[x] == 0xffffffffu)
                line[x] = 0;
        }
    }
    return m_shown;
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
    QSize size = image.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
