#include "ui/bench/BenchLampBar.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

BenchLampBar::BenchLampBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(28);
    m_wordFont = benchFont(letterPixels(), true);
    m_detailFont = benchFont(letterPixels(), false);
}

void BenchLampBar::setLamp(const LampView& lamp)
{
    if (lamp.state == m_lamp.state && lamp.word == m_lamp.word && lamp.source == m_lamp.source &&
        lamp.rate == m_lamp.rate)
        return;
    const Places was = placesOf(m_lamp);
    const bool onlyRate =
        lamp.state == m_lamp.state && lamp.word == m_lamp.word && lamp.source == m_lamp.source;
    m_lamp = lamp;
    const Places now = placesOf(m_lamp);
    // The rate changes ten times a second while frames arrive: only its place is drawn again,
    // unless the source beside it is shortened to fit and so changes with the rate's width.
    if (onlyRate && !was.sourceShortened && !now.sourceShortened) {
        // A margin of the gap before it for the letters' smoothing.
        const double left = std::min(was.rate.left(), now.rate.left()) - now.margin;
        update(QRectF(left, 0, width() - left, height()).toAlignedRect());
        return;
    }
    update();
}

BenchLampBar::Places BenchLampBar::placesOf(const LampView& lamp) const
{
    Places at;
    const double h = height();
    const double diameter = h * 0.66;
    at.margin = (h - diameter) / 2;
    at.lamp = QRectF(at.margin * 1.5, at.margin, diameter, diameter);
    at.wordLeft = at.margin * 3 + diameter;
    const double right = width() - at.margin;
    const QString word = QString::fromStdString(lamp.word);
    at.sourceLeft = at.wordLeft + QFontMetricsF(m_wordFont).horizontalAdvance(word) + at.margin * 3;
    const QFontMetricsF metrics(m_detailFont);
    const double rateWidth = metrics.horizontalAdvance(QString::fromStdString(lamp.rate));
    at.rate = QRectF(right - rateWidth, 0, rateWidth, h);
    at.sourceRight = right - rateWidth - at.margin * 3;
    at.sourceShortened = metrics.horizontalAdvance(QString::fromStdString(lamp.source)) >
                         std::max(0.0, at.sourceRight - at.sourceLeft);
    return at;
}

void BenchLampBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wordFont = benchFont(letterPixels(), true);
    m_detailFont = benchFont(letterPixels(), false);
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

void BenchLampBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect repainted = event->rect();
    painter.fillRect(repainted, m_look.panel);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = height();
    const Places at = placesOf(m_lamp);
    const QColor lamp = m_look.lampColour(m_lamp.state);
    const double pen = std::max(1.0, h * 0.03);
    // What lies outside the part repainted is left alone: the lamp's smoothed circle costs
    // more than all the letters.
    if (repainted.intersects(at.lamp.adjusted(-pen, -pen, pen, pen).toAlignedRect())) {
        painter.setPen(QPen(m_look.text, pen));
        painter.setBrush(lamp);
        painter.drawEllipse(at.lamp);
    }

    // The word, the source and the rate in letters of one size: each is read from afar.
    const double right = width() - at.margin;
    painter.setFont(m_wordFont);
    const bool lost = m_lamp.state == LampState::Lost;
    painter.setPen(lost ? lamp : m_look.text);
    painter.drawText(QRectF(at.wordLeft, 0, std::max(0.0, right - at.wordLeft), h),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_lamp.word));

    // The rate on the right, grey while nothing arrives; the source between, shortened in its
    // middle when it does not fit.
    painter.setFont(m_detailFont);
    const QFontMetricsF metrics(m_detailFont);
    painter.setPen(lost ? m_look.dimText : m_look.text);
    painter.drawText(at.rate, Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(m_lamp.rate));
    painter.setPen(m_look.text);
    const double room = std::max(0.0, at.sourceRight - at.sourceLeft);
    painter.drawText(
        QRectF(at.sourceLeft, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(QString::fromStdString(m_lamp.source), Qt::ElideMiddle, room));
}
