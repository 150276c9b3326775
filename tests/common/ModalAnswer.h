// Answering a modal window from a test while the code that opened it waits in its modal loop.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Once `dialog` is the active modal window, runs `act`, which must close it. Polls without
// blocking, so the code that opens the dialog may go on running in the meantime; the flag tells
// afterwards whether the dialog came up. After withinMs the poll ends whether or not it came,
// so a dialog that never comes does not leave it running into the next test.
inline std::shared_ptr<bool> whenModal(std::function<QWidget*()> dialog, std::function<void()> act,
                                       int withinMs = 10000)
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
    QTimer::singleShot(withinMs, poll, &QObject::deleteLater);
    return seen;
}

// Hands the next message box to check once it is up, then closes it.
inline void onModalBox(std::function<void(QMessageBox*)> check)
{
    auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    whenModal([=]() -> QWidget* { return box(); },
              [=] {
                  QMessageBox* shown = box();
                  check(shown);
                  shown->done(0);
              });
}

// Closes the next error box, keeping "caption|text"; empty while none came.
inline std::shared_ptr<QString> whenErrorBox()
{
    auto text = std::make_shared<QString>();
    onModalBox(
        [=](QMessageBox* box) { *text = box->windowTitle() + QLatin1Char('|') + box->text(); });
    return text;
}
