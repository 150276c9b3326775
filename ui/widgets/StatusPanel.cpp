// The status panel: a QLabel that draws its own styled background and repaints on its own.
#include "ui/widgets/StatusPanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

StatusPanel::StatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    updateOpacity();
}

void StatusPanel::showCaption(const QString& text)
{
    if (text == this->text())
        return;
    if (!isVisible() || !updatesEnabled()) {
        setText(text);
        return;
    }
    // Painted now, in the event that brought the caption, rather than by an update request
    // posted for a later pass of the event loop: the attribute keeps setText() from posting
    // one (setUpdatesEnabled() would post one of its own when re-enabled). Only where the old
    // caption was and the new one goes: the frame and the empty ends of the panel stay as the
    // backing store holds them.
    const QRect before = captionArea(this->text());
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    repaint(before | captionArea(text));
}

QRect StatusPanel::captionArea(const QString& text) const
{
    const QRect inside = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    QRect area = style()->itemTextRect(metrics, inside, int(alignment()), isEnabled(), text);
    // Glyphs reach past their advances (italic overhang, side bearings): a line's height
    // either side is far more than any of them does.
    area.setLeft(area.left() - metrics.height());
    area.setRight(area.right() + metrics.height());
    area.setTop(inside.top());
    area.setBottom(inside.bottom());
    return area & inside;
}

bool StatusPanel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        updateOpacity();
    return handled;
}

void StatusPanel::updateOpacity()
{
    setAttribute(Qt::WA_OpaquePaintEvent,
                 testAttribute(Qt::WA_StyledBackground) && !autoFillBackground());
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        // What the widget machinery paints for a styled background when the widget is not
        // opaque, drawn here instead.
        QPainter painter(this);
        painter.setClipRegion(event->region());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QLabel::paintEvent(event);
}
