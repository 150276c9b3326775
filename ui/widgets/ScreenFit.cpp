/*
 * Measures a window with its frame against the free area of its screen and moves or shrinks it to
 * lie inside. The size and position functions are plain arithmetic on rectangles; keepOnScreen and
 * placeDesignedWindow feed them from the live window and apply the result. Both leave the window
 * alone when no free area is known.
 */
#include "ui/widgets/ScreenFit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

bool fitsWhole(const QSize& frameSize, const QRect& available)
{
    return frameSize.width() <= available.width() && frameSize.height() <= available.height();
}

QPoint centredIn(const QSize& frameSize, const QRect& available)
{
    // QRect's right and bottom are the last pixels inside, hence the + 1 below. The outer max wins
    // over the min: a frame of 1200 by 600 in an area of 1000 by 700 at the origin goes to (0,
    // 50), not to a negative x.
    QRect placed(QPoint(), frameSize);
    placed.moveCenter(available.center());
    // Larger than the free area: the top-left corner (title bar, menu) stays on screen.
    const int x = std::max(available.left(),
                           std::min(placed.left(), available.right() + 1 - frameSize.width()));
    const int y = std::max(available.top(),
                           std::min(placed.top(), available.bottom() + 1 - frameSize.height()));
    return {x, y};
}

QSize fittedClientSize(const QSize& natural, const QMargins& frame, const QRect& available)
{
    // With AssumedFrame and an area of 1280 by 720 the room is 1264 by 672, so a natural 1000 by
    // 800 becomes 1000 by 672. The result stays at least one pixel each way if the frame alone
    // fills the area.
    const QSize room = available.size().shrunkBy(frame);
    return natural.boundedTo(room.expandedTo(QSize(1, 1)));
}

QMargins frameMarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QMargins known(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
    // All-zero margins mean the frame is not known yet, unless the window is frameless and really
    // has none.
    if (known.isNull() && !(window.windowFlags() & Qt::FramelessWindowHint))
        return AssumedFrame;
    return known;
}

QRect availableAreaOf(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepOnScreen(QWidget& window)
{
    const QRect available = availableAreaOf(window);
    if (available.isEmpty())
        return;
    const QRect frame = window.frameGeometry();
    if (available.contains(frame))
        return;
    QRect moved = frame;
    moved.moveTopLeft(QPoint(
        std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())),
        std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()))));
    // move places the frame's corner, not the client's, so the frame position is passed on as it
    // is.
    window.move(moved.topLeft());
}

bool placeDesignedWindow(QMainWindow& window)
{
    const QRect available = availableAreaOf(window);
    if (available.isEmpty())
        return false;
    const QMargins frame = frameMarginsOf(window);
    const QSize natural = window.size();
    if (fitsWhole(natural.grownBy(frame), available)) {
        // Centred by the frame the window system has told, as the window always was.
        window.move(centredIn(window.frameGeometry().size(), available));
        return false;
    }
    // Taking the client out first keeps setCentralWidget from deleting it; the scroll area then
    // becomes its owner.
    QWidget* client = window.takeCentralWidget();
    if (!client)
        return false;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(ClientScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    // The client keeps its designed size and is scrolled, not squeezed.
    scroll->setWidgetResizable(false);
    scroll->setWidget(client);
    window.setCentralWidget(scroll);
    // A fixed-size constraint on the layout would override the limits set next, and those must be
    // loosened before resize, which is held within them.
    if (window.layout())
        window.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    window.setMinimumSize(QSize(160, 120).boundedTo(natural));
    window.setMaximumSize(natural);
    const QSize size = fittedClientSize(natural, frame, available);
    window.resize(size);
    window.move(centredIn(size.grownBy(frame), available));
    return true;
}
