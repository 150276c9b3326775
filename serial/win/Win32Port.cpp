/*
 * Opens a COM port, puts the line settings and read time-outs on it, and reads back what the
 * driver took. The reader thread runs the three steps in that order on one handle, while a trial
 * open uses the first alone and turns its error code into text with the last function. No function
 * here closes the handle: that stays with the caller, also when configuring fails.
 */
#include "serial/win/Win32Port.h"

HANDLE openPortExclusive(const QString& devicePath, DWORD& error)
{
    const std::wstring path = devicePath.toStdWString();
    HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Fetched before any other system call can overwrite the thread's last error; success clears a
    // code left in the caller's variable.
    error = port == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    return port;
}

bool configurePort(HANDLE port)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starting from the driver's current block keeps valid values in the fields not set below.
    if (!::GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = static_cast<DWORD>(SensorLineSettings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(SensorLineSettings.dataBits);
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.EvtChar = EventCharacter;
    // Binary mode is the only flag set: no parity check, no flow control of either kind, no
    // DSR sensitivity, no error-character replacement, no null stripping, no abort on error,
    // and DTR and RTS in their disabled mode, so both lines stay off while the port is open.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(port, &dcb))
        return false;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadQuietMs;
    // With no per-byte share, the total wait does not grow with the buffer. Even on a line that
    // never pauses, a read ends after 100 ms, about 96 bytes at 9600 baud.
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = ReadWaitMs;
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

LineSettings readBackSettings(HANDLE port)
{
    LineSettings applied;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb))
        return applied;
    applied.baudRate = static_cast<std::int32_t>(dcb.BaudRate);
    applied.dataBits = dcb.ByteSize;
    switch (dcb.Parity) {
        case EVENPARITY:
            applied.parity = Parity::Even;
            break;
        case ODDPARITY:
            applied.parity = Parity::Odd;
            break;
        case SPACEPARITY:
            applied.parity = Parity::Space;
            break;
        case MARKPARITY:
            applied.parity = Parity::Mark;
            break;
        default:
            applied.parity = Parity::None;
    }
    applied.stopBits = dcb.StopBits == TWOSTOPBITS    ? StopBits::Two
                       : dcb.StopBits == ONE5STOPBITS ? StopBits::OneAndHalf
                                                      : StopBits::One;
    // One value has to describe both directions, so hardware control wins when both kinds are on.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        applied.flowControl = FlowControl::Hardware;
    else if (dcb.fOutX || dcb.fInX)
        applied.flowControl = FlowControl::Software;
    applied.dataTerminalReady = dcb.fDtrControl != DTR_CONTROL_DISABLE;
    applied.requestToSend = dcb.fRtsControl != RTS_CONTROL_DISABLE;
    return applied;
}

QString systemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, so it must be
    // released with LocalFree. Inserts are ignored because no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length))
                                 : QStringLiteral("system error %1").arg(error);
    if (text)
        ::LocalFree(text);
    return message.trimmed();
}
