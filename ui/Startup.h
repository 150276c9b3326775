// What the program prepares before its windows exist, and the windows' creation and end: the
// application's names, the fonts, the visual style and the icon.
#pragma once

#include "Version.h"

#include <QFont>
#include <QString>

constexpr const char* AppTitle = "Torvidane";  // also the caption of every error box
constexpr const char* AppVersion = ProgramVersion;
constexpr const char* StyleName = "Amethyst Kamri";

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

// Names, version, font substitutions, default font and icon. Needs the application object.
void prepareApplication();

// Applies a visual style the program carries. Without it: an error box "Style '<name>' not
// found" with a single Close button, and the plain look stays. Returns whether it applied.
bool TrySetStyle(const QString& name);

// Creates the windows in their order, the main window first, the dialogs hidden; and
// destroys them once the message loop has ended.
void createForms();
void destroyForms();
