/*
 * Draws one line with a coloured lamp, its word and a source-and-rate text, and keeps two buttons
 * at the right end. The setters store new state, and placeButtons sizes the buttons from the
 * widget's height and their texts, so it runs again after a change of look, full-screen label or
 * size. Painting takes the look button's position as the limit for the text, so the buttons must
 * be placed first. Clicks are not handled here: the accessors hand the buttons out.
 */
#include "ui/bench/BenchLampBar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

BenchLampBar::BenchLampBar(QWidget* parent)
    : QWidget(parent),
      m_lookButton(new QToolButton(this)),
      m_fullScreenButton(new QToolButton(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(28);
    m_lookButton->setObjectName(QStringLiteral("BenchLookButton"));
    m_lookButton->setCheckable(true);
    m_lookButton->setFocusPolicy(Qt::NoFocus);
    m_lookButton->setToolTip(QStringLiteral("Light or dark look (Ctrl+D)"));
    m_fullScreenButton->setObjectName(QStringLiteral("BenchFullScreenButton"));
    m_fullScreenButton->setText(QStringLiteral("Full screen"));
    m_fullScreenButton->setFocusPolicy(Qt::NoFocus);
    m_fullScreenButton->setToolTip(QStringLiteral("Full screen and back (F11, Esc)"));
    // Goes last: it styles, labels and places both buttons, so both must exist and the full-screen
    // one must have its text.
    setLook(m_look);
}

void BenchLampBar::setLamp(const LampView& lamp)
{
    // An unchanged lamp returns early and costs no repaint; a field of LampView added to the
    // painting must join this comparison too.
    if (lamp.state == m_lamp.state && lamp.word == m_lamp.word && lamp.source == m_lamp.source &&
        lamp.rate == m_lamp.rate)
        return;
    m_lamp = lamp;
    update();
}

void BenchLampBar::setLook(const BenchLook& look)
{
    m_look = look;
    m_lookButton->setChecked(look.isDark);
    // The text names the other look, not the one in use.
    m_lookButton->setText(look.isDark ? QStringLiteral("Light look") : QStringLiteral("Dark look"));
    const QString sheet = QStringLiteral(
                              "QToolButton { color: %1; background: %2; border: 1px solid %3;"
                              " border-radius: 4px; padding: 2px 10px; }")
                              .arg(look.text.name(), look.background.name(), look.dimText.name());
    m_lookButton->setStyleSheet(sheet);
    m_fullScreenButton->setStyleSheet(sheet);
    // Only now, since the text and the style just set change the size hints.
    placeButtons();
    update();
}

void BenchLampBar::setFullScreen(bool fullScreen)
{
    m_fullScreenButton->setText(fullScreen ? QStringLiteral("Leave full screen")
                                           : QStringLiteral("Full screen"));
    placeButtons();
}

void BenchLampBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void BenchLampBar::placeButtons()
{
    const int h = height();
    QFont font = benchFont(std::max(10, static_cast<int>(h * 0.28)), false);
    m_lookButton->setFont(font);
    m_fullScreenButton->setFont(font);
    // At height 50 the buttons are 30 tall with margins of 10; at 28 the floor of 20 applies and
    // the margins are 4.
    const int buttonHeight = std::max(20, static_cast<int>(h * 0.6));
    const int margin = (h - buttonHeight) / 2;
    const int fullWidth = m_fullScreenButton->sizeHint().width();
    const int lookWidth = m_lookButton->sizeHint().width();
    m_fullScreenButton->setGeometry(width() - margin - fullWidth, margin, fullWidth, buttonHeight);
    m_lookButton->setGeometry(m_fullScreenButton->x() - margin - lookWidth, margin, lookWidth,
                              buttonHeight);
}

void BenchLampBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.panel);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = height();
    const double diameter = h * 0.62;
    const double margin = (h - diameter) / 2;
    const QColor lamp = m_look.lampColour(m_lamp.state);
    painter.setPen(QPen(m_look.text, std::max(1.0, h * 0.03)));
    painter.setBrush(lamp);
    painter.drawEllipse(QRectF(margin * 1.5, margin, diameter, diameter));

    // At height 50 the lamp spans 14.25 to 45.25 and the word starts at 59.5.
    double x = margin * 3 + diameter;
    const double right = m_lookButton->x() - margin;
    QFont word = benchFont(static_cast<int>(h * 0.5), true);
    painter.setFont(word);
    painter.setPen(m_lamp.state == LampState::Lost ? lamp : m_look.text);
    const QString wordText = QString::fromStdString(m_lamp.word);
    const QRectF wordRect(x, 0, std::max(0.0, right - x), h);
    painter.drawText(wordRect, Qt::AlignLeft | Qt::AlignVCenter, wordText);
    x += QFontMetricsF(word).horizontalAdvance(wordText) + margin * 2;

    painter.setFont(benchFont(static_cast<int>(h * 0.36), false));
    painter.setPen(m_look.text);
    const QString detail = QString::fromStdString(m_lamp.source) + QStringLiteral("   ") +
                           QString::fromStdString(m_lamp.rate);
    // A detail too long for the room left loses its middle, so the start of the source and the
    // rate at the end stay readable.
    painter.drawText(QRectF(x, 0, std::max(0.0, right - x), h), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(detail, Qt::ElideMiddle, right - x));
}
