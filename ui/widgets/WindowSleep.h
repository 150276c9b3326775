// Whether a window can be seen: once shown, it cannot while it is minimised or hidden, or while
// a window of the program full screen on the same screen lies over it (the one of the two
// activated last is on top). A window that cannot be seen need not keep its live views up to
// date; the moment it can be seen again it is woken, before it paints, to bring them up to date.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWindow;

class WindowSleep final : public QObject {
public:
    // wake runs each time window can be seen again.
    WindowSleep(QWidget& window, std::function<void()> wake);

    // A window of the program that covers window's screen while it is full screen (the bench
    // view); watched from now on. Null or the same one again changes nothing.
    void watchCover(QWidget* cover);

    // True while window cannot be seen; never before it was first shown.
    bool asleep() const { return m_asleep; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Works out asleep() anew and wakes the window when it has just become visible.
    void update();
    void focusChanged(QWindow* focus);
    // Follows the screen of widget's native window, once it has one.
    void followScreen(QWidget& widget);
    bool covered() const;

    QWidget& m_window;
    std::function<void()> m_wake;
    QPointer<QWidget> m_cover;
    // Of the window and the cover, the cover was activated (or went full screen) last: the
    // window system keeps it on top.
    bool m_coverOnTop = false;
    bool m_shown = false;
    bool m_asleep = false;
};
