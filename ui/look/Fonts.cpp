/*
 * Builds the interface's two fonts, sized in pixels so that screen resolution does not change
 * them.
 */
#include "ui/look/Fonts.h"

#include <QString>

QFont captionFont()
{
    QFont font(QString::fromLatin1(CaptionFamily));
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

QFont defaultFont()
{
    QFont font(QString::fromLatin1(DefaultFamily));
    font.setPixelSize(11);
    return font;
}
