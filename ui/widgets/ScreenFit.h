// Windows that lie whole on their screen at any scale factor: where a window goes on a screen's
// free area, whether it fits there as designed, and how large it may be when it does not.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QMainWindow;
class QTabWidget;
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

// A window of natural size whose content scrolls inside room (the client room the screen
// leaves): natural with a scroll bar's extent added across each direction that scrolls, so that
// the other direction needs no bar where it has the room. The window takes this held to room,
// and may be let grow to it.
QSize withScrollBars(const QSize& natural, int scrollBarExtent, const QSize& room);

// The margins of window's frame as known now; AssumedFrame while the window system has not
// told them yet.
QMargins frameMarginsOf(const QWidget& window);

// The free area (the work area) of the screen window is on, or of the primary screen.
QRect availableAreaOf(const QWidget& window);

// The client size a window may have whose frame lies inside available.
QSize clientRoom(const QWidget& window, const QRect& available, const QMargins& frame);

// Sizes a dialog that is not yet shown (one that sizes itself, such as a file dialog) so that
// its frame fits the free area of the screen near is on (dialog's own without near).
void fitOnScreen(QWidget& dialog, const QWidget* near);

// Moves window so that its frame lies inside its screen's free area, as far as its size lets.
void keepOnScreen(QWidget& window);

// The name of the scroll area the pages go into where the designed window does not fit.
constexpr const char* ClientScrollName = "ClientScroll";

// Places a window of fixed, designed size on its screen; called before its first show. The
// window is placed by its frame: before the window exists its position is handed to the window
// system as the frame's, and once the window manager has told the real frame the window is
// placed again by it. Where it fits whole it is centred in the free area and nothing else
// changes. Where it does not (a small screen, a large scale factor), pages (a child of the
// central widget) go into a scroll area that takes the client area above foot (the status
// line along the bottom, kept in view at the window's width), and the window takes what the
// free area leaves; a page with a layout of its own (a grid) shrinks to the room instead of
// scrolling, a page of fixed pictures scrolls. Returns whether the pages had to scroll.
bool placeDesignedWindow(QMainWindow& window, QTabWidget& pages, QWidget& foot);
