#include "ui/widgets/WorkProgress.h"

#include "core/ProcessState.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

// How often the bar follows the work.
constexpr int ProgressRefreshMs = 50;

int progressDelay = ProgressDelayMs;  // UI thread
std::function<void()> progressStep;   // set by a test before the work, read by its thread

}  // namespace

std::unique_ptr<QProgressDialog> makeProgressBox(QWidget* owner, const QString& label)
{
    auto box =
        std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, ProgressSteps, owner);
    box->setObjectName(QString::fromLatin1(ProgressBoxName));
    auto* bar = new QProgressBar(box.get());
    bar->setRange(0, ProgressSteps);
    box->setBar(bar);
    box->setWindowModality(Qt::WindowModal);
    box->setAutoReset(false);
    box->setAutoClose(false);
    return box;
}

void setProgressDelayForTests(int ms)
{
    progressDelay = ms < 0 ? ProgressDelayMs : ms;
}

void setProgressStepForTests(std::function<void()> step)
{
    progressStep = std::move(step);
}

bool withProgress(QWidget* owner, const QString& label,
                  const std::function<bool(const CaptureProgress&)>& work)
{
    // Written by the work's thread, read by the UI thread's bar.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // Written by the UI thread (Cancel, the program ending), read by the work's thread.
    std::atomic<bool> cancelled{false};
    // Written by the work's thread, read by the UI thread once it has ended.
    bool result = false;
    std::exception_ptr failure;
    const std::function<void()> step = progressStep;

    QEventLoop loop;
    // UI thread: what has happened, and whether one of these ended the loop's latest turn.
    bool ended = false;
    bool delayOver = false;
    bool ours = false;
    const auto leave = [&] {
        ours = true;
        loop.quit();
    };
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
        delayOver = true;
        leave();
    });
    // A thread of the standard library: its join orders what the work wrote before what is
    // read here, also for the thread sanitizer, which does not see Qt's own waits.
    const auto run = [&] {
        try {
            result = work([&](qint64 now, qint64 size) {
                done.store(now);
                total.store(size);
                if (step)
                    step();
                return !cancelled.load() && !EndRequested.load();
            });
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted once; when the loop has gone meanwhile (the program ending), it is dropped.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                ended = true;
                leave();
            },
            Qt::QueuedConnection);
    };

    std::unique_ptr<QProgressDialog> box;
    QProgressBar* bar = nullptr;
    const auto follow = [&] {
        const qint64 size = total.load();
        if (bar && size > 0)
            bar->setValue(static_cast<int>(done.load() * ProgressSteps / size));
    };
    QTimer refresh;
    refresh.setInterval(ProgressRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &loop, follow);
    const auto showBox = [&] {
        box = makeProgressBox(owner, label);
        // The bar is set directly: QProgressDialog::setValue would run the event loop inside
        // this one.
        bar = box->findChild<QProgressBar*>();
        box->setMinimumDuration(0);
        QObject::connect(box.get(), &QProgressDialog::canceled, &loop, [&] {
            cancelled.store(true);
            leave();
        });
        follow();
        refresh.start();
        box->show();
    };

    std::thread thread(run);
    if (progressDelay == 0)
        showBox();
    else
        delay.start(progressDelay);
    while (!ended) {
        // Until the box is up the user's input waits, so that nothing clicked runs beside the
        // work; cancelled, the box is gone and the input waits again for the work's last step.
        const bool boxUp = box && !cancelled.load();
        ours = false;
        loop.exec(boxUp ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // Ended by none of these, the program is ending and every loop returns at once: the
        // work stops at its next step and is waited for.
        if (!ours)
            break;
        if (delayOver && !box)
            showBox();
    }
    if (!ended)
        cancelled.store(true);
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
    // Cancelled as the work got to its end, it counts as cancelled: what was to follow it
    // (a report's painting) is not done.
    return result && !cancelled.load();
}
