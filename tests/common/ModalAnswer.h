// Answering a modal window from a test while the code that opened it waits in its modal loop.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Once `dialog` is the active modal window, runs `act`, which must close it. Polls without
// blocking; the flag tells afterwards whether the dialog came up.
inline std::shared_ptr<bool> whenModal(std::function<QWidget*()> dialog, std::function<void()> act)
{
    auto seen = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* active = QApplication::activeModalWidget();
        if (active == nullptr || active != dialog())
            return;
        poll->stop();
        poll->deleteLater();
        *seen = true;
        act();
    });
    poll->start();
    // A dialog that never comes must not leave the poll running into the next test.
    QTimer::singleShot(10000, poll, &QObject::deleteLater);
    return seen;
}

// Closes the next error box, keeping "caption|text"; empty while none came.
inline std::shared_ptr<QString> whenErrorBox()
{
    auto text = std::make_shared<QString>();
    auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    whenModal([=]() -> QWidget* { return box(); },
              [=] {
                  *text = box()->windowTitle() + QLatin1Char('|') + box()->text();
                  box()->done(0);
              });
    return text;
}
