// Opening a port the Windows way: CreateFileW on "\\.\COMn", shared with nobody, as the
// reader opens it.
#include "serial/DevicePath.h"
#include "serial/win/Win32Port.h"

OpenAttempt tryOpen(const QString& name)
{
    DWORD error = ERROR_SUCCESS;
    HANDLE port = openPortExclusive(devicePath(name), error);
    if (port != INVALID_HANDLE_VALUE) {
        ::CloseHandle(port);
        return {};
    }
    OpenAttempt attempt{OpenError::Other, systemErrorText(error)};
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            attempt.error = OpenError::NotFound;
            break;
        // Another program's handle: a COM port is opened by one program at a time.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            attempt.error = OpenError::Refused;
            break;
        default:
            break;
    }
    return attempt;
}
