#include "ui/widgets/LiveToolTip.h"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

void setLiveToolTip(QWidget& widget, const QString& text)
{
    const QString before = widget.toolTip();
    if (before == text)
        return;
    widget.setToolTip(text);
    // The open tip is this widget's when it shows this widget's last text with the mouse on it.
    if (QToolTip::isVisible() && QToolTip::text() == before && widget.underMouse())
        QToolTip::showText(QCursor::pos(), text, &widget);
}
