#include "ui/widgets/WindowSleep.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

WindowSleep::WindowSleep(QWidget& window, std::function<void()> wake)
    : QObject(&window), m_window(window), m_wake(std::move(wake))
{
    m_window.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WindowSleep::focusChanged);
}

void WindowSleep::watchCover(QWidget* cover)
{
    if (!cover || cover == m_cover)
        return;
    if (m_cover)
        m_cover->removeEventFilter(this);
    m_cover = cover;
    m_cover->installEventFilter(this);
    // Opened and activated at once, before it was watched.
    m_coverOnTop =
        m_cover->windowHandle() && QGuiApplication::focusWindow() == m_cover->windowHandle();
    followScreen(*m_cover);
    update();
}

bool WindowSleep::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::Show:
            if (watched == &m_window)
                m_shown = true;
            followScreen(*static_cast<QWidget*>(watched));
            update();
            break;
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            update();
            break;
        default:
            break;
    }
    return false;
}

void WindowSleep::focusChanged(QWindow* focus)
{
    // Another program's window: the stacking of ours stays as it was.
    if (!focus)
        return;
    // Any other window of the program (the main window, a dialog) may have brought the main
    // window up with it.
    m_coverOnTop = m_cover && focus == m_cover->windowHandle();
    update();
}

void WindowSleep::followScreen(QWidget& widget)
{
    if (QWindow* handle = widget.windowHandle())
        connect(handle, &QWindow::screenChanged, this, &WindowSleep::update, Qt::UniqueConnection);
}

bool WindowSleep::covered() const
{
    if (!m_cover || !m_coverOnTop || !m_cover->isVisible())
        return false;
    const Qt::WindowStates state = m_cover->windowState();
    return state.testFlag(Qt::WindowFullScreen) && !state.testFlag(Qt::WindowMinimized) &&
           m_cover->screen() == m_window.screen();
}

void WindowSleep::update()
{
    const bool asleep = m_shown && (!m_window.isVisible() || m_window.isMinimized() || covered());
    if (asleep == m_asleep)
        return;
    m_asleep = asleep;
    if (!m_asleep && m_wake)
        m_wake();
}
