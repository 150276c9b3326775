// Windows that lie whole on their screen at any scale factor: where a window goes on a screen's
// free area, whether it fits there as designed, and how large it may be when it does not.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QMainWindow;
class QWidget;

// The frame a window manager puts round a window before it has said which (the first show):
// a title bar and thin borders, on the large side, so a window judged to fit does fit.
constexpr QMargins AssumedFrame{8, 40, 8, 8};

// Whether a window of frameSize (its frame included) lies whole inside available.
bool fitsWhole(const QSize& frameSize, const QRect& available);

// The frame's top-left that centres frameSize in available, moved so that the frame's top-left
// corner lies inside available also where the window is larger than it.
QPoint centredIn(const QSize& frameSize, const QRect& available);

// The largest client size no larger than natural whose frame (client plus frame margins) fits
// in available.
QSize fittedClientSize(const QSize& natural, const QMargins& frame, const QRect& available);

// The margins of window's frame as known now; AssumedFrame while the window system has not
// told them yet.
QMargins frameMarginsOf(const QWidget& window);

// The free area (the work area) of the screen window is on, or of the primary screen.
QRect availableAreaOf(const QWidget& window);

// Moves window so that its frame lies inside its screen's free area, as far as its size lets.
void keepOnScreen(QWidget& window);

// The name of the scroll area a designed window's client goes into where it does not fit.
constexpr const char* ClientScrollName = "ClientScroll";

// Places a window of fixed, designed size on its screen at its first show. Where it fits whole
// it is centred in the free area and nothing else changes. Where it does not (a small screen, a
// large scale factor), its central widget goes into a scroll area, unchanged, and the window
// takes the free area's size and position; it can then be resized up to its designed size.
// Returns whether the client had to go into a scroll area.
bool placeDesignedWindow(QMainWindow& window);
