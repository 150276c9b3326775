// What the program prepares before its windows exist, and the windows' creation and end: the
// application's names, the fonts, the visual style and the icon.
#pragma once

#include "ui/forms/AppNames.h"

#include <QString>

// Names, version, font substitutions, default font, icon, and the menu bar kept in the window.
// Needs the application object.
void prepareApplication();
// The program's start: the same but the icon, which setProgramIcon() gives once the main
// window's native window exists (TForm1::setAtFirstShow). Set before, the icon's pixels would
// go to the window system twice as the window is made, once while it is made and once after.
void prepareApplicationForStart();
void setProgramIcon();

// Applies a visual style the program carries. Without it: an error box "Style '<name>' not
// found" with a single Close button, and the plain look stays. Returns whether it applied.
bool TrySetStyle(const QString& name);

// Creates the windows in their order, the main window first, the dialogs hidden; and
// destroys them once the message loop has ended.
void createForms();
void destroyForms();
// The program's start: the same, but the port's message boxes (Form3, Form4) are made when
// one is first to be shown, and the Config dialog (Form2) when Config first opens. The boxes'
// Cyrillic texts are measured as they are made, which loads fonts for that script: most starts
// show neither box and need not wait for that; nor need they make and style a dialog that
// nobody sees before Config.
void createFormsForStart();
