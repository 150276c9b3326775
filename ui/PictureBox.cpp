// The picture control behind the chart layers and the logo.
#include "PictureBox.h"

#include <QPainter>

#include <utility>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    // Qt fills nothing before paintEvent, so pixels left unpainted keep what lies beneath.
    setAttribute(Qt::WA_NoSystemBackground);
}

void PictureBox::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    prepareShown();
}

void PictureBox::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    prepareShown();
}

void PictureBox::setCentered(bool centered)
{
    m_centered = centered;
    update();
}

void PictureBox::fitToPicture()
{
    resize(m_picture.size());
}

void PictureBox::prepareShown()
{
    if (!m_transparent || m_picture.isNull()) {
        // Both images share their pixels here, so nothing is copied.
        m_shown = m_picture;
    } else {
        // Premultiplied, as the window surface is: painting it needs no conversion.
        m_shown = m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int width = m_shown.width();
        for (int y = 0; y < m_shown.height(); ++y) {
            // scanLine gives m_shown pixels of its own before they are written, so m_picture keeps
            // its white for when transparency is switched off.
            auto* line = reinterpret_cast<QRgb*>(m_shown.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Just fully opaque pure white matches: 0xfffefefe stays visible. Zero is fully
                // transparent in this format.
                if (line[x] == 0xffffffffu)
                    line[x] = 0;
            }
        }
    }
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    if (!m_centered) {
        painter.drawImage(0, 0, m_shown);
        return;
    }
    QSize size = m_shown.size();
    // A smaller picture keeps its size. One of 400 by 200 in a control of 200 by 200 shrinks to
    // 200 by 100 and is placed at 0, 50.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_shown);
}
