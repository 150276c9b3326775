// The fonts the windows are designed in, and the fonts that stand in for them where they are
// missing.
#pragma once

#include <QFont>

// The fonts the windows are designed in. They rarely exist outside Windows, so each is
// substituted by a font of the same build that does: Liberation Serif has the metrics of
// Times New Roman, and DejaVu Sans stands in for Tahoma.
constexpr const char* CaptionFamily = "Times New Roman";
constexpr const char* CaptionSubstitute = "Liberation Serif";
constexpr const char* DefaultFamily = "Tahoma";
constexpr const char* DefaultSubstitute = "DejaVu Sans";

// Times New Roman, 24-pixel character height, bold italic: the status panel, the pages.
QFont captionFont();
// Tahoma, 11-pixel character height: everything that sets no font of its own.
QFont defaultFont();
