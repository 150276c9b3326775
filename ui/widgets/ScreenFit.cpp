#include "ui/widgets/ScreenFit.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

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

QSize withScrollBars(const QSize& natural, int scrollBarExtent, const QSize& room)
{
    QSize size = natural;
    bool across = false;  // a vertical bar, which takes width
    bool down = false;    // a horizontal bar, which takes height
    // Each bar added can take the room the other direction had; two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        if (!across && size.height() > room.height()) {
            across = true;
            size.rwidth() += scrollBarExtent;
        }
        if (!down && size.width() > room.width()) {
            down = true;
            size.rheight() += scrollBarExtent;
        }
    }
    return size;
}

namespace {

// The frame the window system has told for window; null while it has told none. Asked of the
// native window, which asks the window system again once its frame may have changed (the
// widget's own copy is refreshed only when the window moves).
QMargins toldFrame(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle())
        return handle->frameMargins();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// At a fractional scale, sizes and frames are told in whole logical pixels, rounded; a pixel is
// kept in hand where one too few would cut something off.
int roundingSlack(const QWidget& window)
{
    const qreal ratio = window.devicePixelRatioF();
    return ratio != std::floor(ratio) ? 1 : 0;
}

}  // namespace

QSize clientRoom(const QWidget& window, const QRect& available, const QMargins& frame)
{
    // The frame's last row of device pixels stays on the screen.
    const int slack = roundingSlack(window);
    return available.size().shrunkBy(frame + QMargins(0, 0, slack, slack)).expandedTo(QSize(1, 1));
}

void fitOnScreen(QWidget& dialog, const QWidget* near)
{
    const QRect available = availableAreaOf(near ? *near : dialog);
    if (available.isEmpty())
        return;
    dialog.ensurePolished();
    const QSize wanted = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
    dialog.resize(wanted.boundedTo(clientRoom(dialog, available, frameMarginsOf(dialog))));
}

QMargins frameMarginsOf(const QWidget& window)
{
    const QMargins known = toldFrame(window);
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

namespace {

// Puts window's frame, not its client area, at framePlace, at its first show. Before the window
// exists, a move is the frame's place, which the window system is told as such (under X11 the
// north-west gravity a window manager places the frame by). A window made already but not yet
// framed has its native window told the frame's place itself.
void moveFrameTo(QWidget& window, QPoint framePlace)
{
    const bool made = window.testAttribute(Qt::WA_WState_Created);
    window.move(framePlace);
    if (made && toldFrame(window).isNull()) {
        if (QWindow* handle = window.windowHandle())
            handle->setFramePosition(framePlace);
    }
}

// Until its window manager has framed the window, the placement went by an assumed frame; once
// the real one is told, the window is placed again by it, once: centred whole, or, where it
// scrolls, as large as the free area then leaves.
class FramedPlacement : public QObject {
public:
    FramedPlacement(QWidget& window, bool scrolled, QSize natural, int scrollBarExtent)
        : QObject(&window),
          m_window(&window),
          m_scrolled(scrolled),
          m_natural(natural),
          m_scrollBarExtent(scrollBarExtent)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The events that follow the window manager's framing: the client moved into the
        // frame, the window drawn and made active.
        const QEvent::Type type = event->type();
        if (watched != m_window || (type != QEvent::Move && type != QEvent::Resize &&
                                    type != QEvent::Paint && type != QEvent::WindowActivate))
            return false;
        const QMargins frame = toldFrame(*m_window);
        // No window manager frames it (a bare X server): nothing more to learn.
        if (frame.isNull() && ++m_waited < GiveUpAfter)
            return false;
        m_window->removeEventFilter(this);
        deleteLater();
        const QRect available = availableAreaOf(*m_window);
        if (frame.isNull() || available.isEmpty())
            return false;
        QSize size = m_window->size();
        if (m_scrolled) {
            const QSize room = clientRoom(*m_window, available, frame);
            size = withScrollBars(m_natural, m_scrollBarExtent, room).boundedTo(room);
        }
        // The client's place inside the frame now told, given as the client's geometry, which
        // every window system takes as such (the widget's copy of the frame may be stale).
        const QRect client(
            centredIn(size.grownBy(frame), available) + QPoint(frame.left(), frame.top()), size);
        if (client != m_window->geometry())
            m_window->setGeometry(client);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_scrolled = false;
    QSize m_natural;
    int m_scrollBarExtent = 0;
    static constexpr int GiveUpAfter = 500;
    int m_waited = 0;
};

// The client of a window that does not fit: the pages' scroll area over the foot, which keeps
// its height and takes the client's width. No layout: a new caption in the foot must not lay
// the window out again, so the foot stays fixed at each size the client takes.
class ScrolledClient : public QObject {
public:
    ScrolledClient(QWidget& client, QScrollArea& scroll, QTabWidget& pages, QWidget& foot)
        : QObject(&client),
          m_client(&client),
          m_scroll(&scroll),
          m_pages(&pages),
          m_foot(&foot),
          m_pagesSize(pages.size()),
          m_footHeight(foot.height())
    {
        client.installEventFilter(this);
        connect(&pages, &QTabWidget::currentChanged, this, [this] { fitPage(); });
        fitPage();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_client && event->type() == QEvent::Resize)
            lay();
        return false;
    }

private:
    void lay()
    {
        const QSize size = m_client->size();
        const int above = std::max(0, size.height() - m_footHeight);
        m_scroll->setGeometry(0, 0, size.width(), above);
        m_foot->setFixedSize(size.width(), m_footHeight);
        m_foot->move(0, above);
    }

    // A page with a layout (a grid with scroll bars of its own) takes the room there is; a page
    // of pictures placed by hand keeps its designed size and scrolls in the scroll area.
    void fitPage()
    {
        const QWidget* page = m_pages->currentWidget();
        if (page && page->layout()) {
            m_pages->setMinimumSize(0, 0);
            m_pages->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            m_pages->setFixedSize(m_pagesSize);
        }
    }

    QPointer<QWidget> m_client;
    QPointer<QScrollArea> m_scroll;
    QPointer<QTabWidget> m_pages;
    QPointer<QWidget> m_foot;
    QSize m_pagesSize;
    int m_footHeight = 0;
};

}  // namespace

bool placeDesignedWindow(QMainWindow& window, QTabWidget& pages, QWidget& foot)
{
    const QRect available = availableAreaOf(window);
    // The designed size as the style sheet makes it, before the window is first shown.
    window.ensurePolished();
    if (window.layout())
        window.layout()->activate();
    if (available.isEmpty())
        return false;
    const QMargins frame = frameMarginsOf(window);
    const QSize natural = window.size();
    const QSize room = clientRoom(window, available, frame);
    if (natural.width() <= room.width() && natural.height() <= room.height()) {
        moveFrameTo(window, centredIn(natural.grownBy(frame), available));
        new FramedPlacement(window, false, natural, 0);
        return false;
    }
    QWidget* client = window.centralWidget();
    if (!client || pages.parentWidget() != client || foot.parentWidget() != client)
        return false;
    auto* scroll = new QScrollArea(client);
    scroll->setObjectName(QString::fromLatin1(ClientScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidgetResizable(true);
    const QSize pagesSize = pages.size();
    scroll->setWidget(&pages);
    pages.resize(pagesSize);
    foot.raise();
    new ScrolledClient(*client, *scroll, pages, foot);
    client->setMinimumSize(0, 0);
    client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (window.layout())
        window.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    scroll->verticalScrollBar()->ensurePolished();
    scroll->horizontalScrollBar()->ensurePolished();
    // The window a pixel short of the room a bar needs would show the other bar too.
    const int extent = std::max(scroll->verticalScrollBar()->sizeHint().width(),
                                scroll->horizontalScrollBar()->sizeHint().height()) +
                       roundingSlack(window);
    const QSize largest = withScrollBars(natural, extent, room);
    const QSize size = largest.boundedTo(room);
    window.setMinimumSize(QSize(160, 120).boundedTo(size));
    window.setMaximumSize(largest);
    window.resize(size);
    moveFrameTo(window, centredIn(size.grownBy(frame), available));
    new FramedPlacement(window, true, natural, extent);
    return true;
}
