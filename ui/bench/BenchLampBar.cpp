#include "ui/bench/BenchLampBar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

BenchLampBar::BenchLampBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(28);
}

void BenchLampBar::setLamp(const LampView& lamp)
{
    if (lamp.state == m_lamp.state && lamp.word == m_lamp.word && lamp.source == m_lamp.source &&
        lamp.rate == m_lamp.rate)
        return;
    m_lamp = lamp;
    update();
}

void BenchLampBar::setLook(const BenchLook& look)
{
    m_look = look;
    update();
}

int BenchLampBar::letterPixels() const
{
    return std::max(10, static_cast<int>(height() * 0.56));
}

void BenchLampBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.panel);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = height();
    const double diameter = h * 0.66;
    const double margin = (h - diameter) / 2;
    const QColor lamp = m_look.lampColour(m_lamp.state);
    painter.setPen(QPen(m_look.text, std::max(1.0, h * 0.03)));
    painter.setBrush(lamp);
    painter.drawEllipse(QRectF(margin * 1.5, margin, diameter, diameter));

    // The word, the source and the rate in letters of one size: each is read from afar.
    double x = margin * 3 + diameter;
    const double right = width() - margin;
    const QFont word = benchFont(letterPixels(), true);
    painter.setFont(word);
    const bool lost = m_lamp.state == LampState::Lost;
    painter.setPen(lost ? lamp : m_look.text);
    const QString wordText = QString::fromStdString(m_lamp.word);
    painter.drawText(QRectF(x, 0, std::max(0.0, right - x), h), Qt::AlignLeft | Qt::AlignVCenter,
                     wordText);
    x += QFontMetricsF(word).horizontalAdvance(wordText) + margin * 3;

    // The rate on the right, grey while nothing arrives; the source between, shortened in its
    // middle when it does not fit.
    const QFont detail = benchFont(letterPixels(), false);
    painter.setFont(detail);
    const QFontMetricsF metrics(detail);
    const QString rate = QString::fromStdString(m_lamp.rate);
    const double rateWidth = metrics.horizontalAdvance(rate);
    painter.setPen(lost ? m_look.dimText : m_look.text);
    painter.drawText(QRectF(right - rateWidth, 0, rateWidth, h), Qt::AlignRight | Qt::AlignVCenter,
                     rate);
    const double sourceRight = right - rateWidth - margin * 3;
    painter.setPen(m_look.text);
    painter.drawText(QRectF(x, 0, std::max(0.0, sourceRight - x), h),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(m_lamp.source), Qt::ElideMiddle,
                                        std::max(0.0, sourceRight - x)));
}
