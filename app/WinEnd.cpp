#include "app/WinEnd.h"

#include "core/ProcessState.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

// How long a console's close, a log-off or a shutdown seen through the console waits for the
// windows to be gone: the system's own limit is 5 s.
constexpr DWORD EndWaitMs = 4500;

// Made before the handler is installed, set once the windows are gone.
HANDLE endDone = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // On a thread of the system's: the event loop is the UI thread's.
    EndRequested.store(true);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // Past a close the process ends as soon as this returns.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && endDone)
        ::WaitForSingleObject(endDone, EndWaitMs);
    return TRUE;
}

// WM_ENDSESSION: once it has been answered the process may be ended at any moment, so what
// must be closed is closed before it returns.
class SessionEnd : public QAbstractNativeEventFilter {
public:
    explicit SessionEnd(std::function<void()> endNow) : m_endNow(std::move(endNow)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE || m_ended)
            return false;
        m_ended = true;
        EndRequested.store(true);
        if (m_endNow)
            m_endNow();
        QCoreApplication::exit(0);
        return false;
    }

private:
    std::function<void()> m_endNow;
    bool m_ended = false;  // UI thread: every top-level window gets the message
};

}  // namespace

void quitOnWindowsEnd(QCoreApplication& application, std::function<void()> endNow)
{
    endDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Lives as long as the application that holds it.
    static SessionEnd sessionEnd(std::move(endNow));
    application.installNativeEventFilter(&sessionEnd);
}

void windowsEndDone()
{
    if (endDone)
        ::SetEvent(endDone);
}
