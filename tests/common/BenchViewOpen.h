// View > Bench view triggered in the main window, and the bench view activated: the start of
// the tests that use the bench view beside the window.
#pragma once

#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/forms/Unit1.h"

#include <QAction>
#include <QTest>

// The view, active; null when it did not open or could not be activated.
inline BenchWindow* openBenchViewOf(TForm1& window)
{
    window.BenchView1->trigger();
    BenchWindow* view = window.benchView().window();
    if (view) {
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view))
            return nullptr;
    }
    return view;
}
