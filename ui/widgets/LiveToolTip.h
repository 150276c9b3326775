// A tooltip that follows its text while it is open: a new text replaces the one on screen at
// once, instead of showing only the next time the tip opens.
#pragma once

#include <QString>

class QWidget;

// Sets widget's tooltip to text; when widget's tip is open, it shows text from now on.
void setLiveToolTip(QWidget& widget, const QString& text);
