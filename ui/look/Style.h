// The visual styles the program carries: each one's style sheet and the palette under it.
#pragma once

#include <QPalette>
#include <QString>

// The style sheet of the carried style of that name; empty when none is carried by that name
// or its sheet cannot be read.
QString carriedStyleSheet(const QString& name);

// Pale lavender-grey surfaces, dark indigo accents, orange for what is hot or selected.
QPalette amethystPalette();
