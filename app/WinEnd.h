// Ending on Windows as a SIGTERM ends the program elsewhere: Ctrl+C and Ctrl+Break in the console
// it was started from, that console closed, and the end of the user's session (a log-off or a
// shutdown) each end it with its port closed and its run's sidecar whole.
#pragma once

#include <functional>

class QCoreApplication;

// Installs the console's handler and the session's watch. endNow closes what must be closed
// (the port, the run being recorded) on the UI thread; it is called at the session's end, when
// the system gives no time to leave the event loop, and must be safe to call twice.
void quitOnWindowsEnd(QCoreApplication& application, std::function<void()> endNow);

// Called once the windows are gone after the event loop ended: a console's close waits for it.
void windowsEndDone();
