// Triggering a menu command of the main window in a test, with the error box it may raise
// read and closed.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

// Triggers command. An error box that comes up meanwhile is handed to whenUp, then closed; its
// caption and text come back as "caption|text", empty when no box came up.
inline QString triggerCommand(QAction* command, const std::function<void()>& whenUp = {})
{
    QString shown;
    // Fires only inside a modal loop the command runs; without one it is gone before it fires.
    QTimer watch;
    watch.setSingleShot(true);
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr, 5000);
        if (whenUp)
            whenUp();
        shown = box->windowTitle() + u'|' + box->text();
        box->done(0);
    });
    watch.start();
    command->trigger();
    return shown;
}
