#include "serial/posix/ModemLines.h"

#include <QSerialPort>
#include <QSignalBlocker>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

void setModemLines(QSerialPort& port, const LineSettings& settings)
{
#ifdef Q_OS_UNIX
    // QSerialPort asks for each line on its own, so one would stay up while the other drops.
    const int fd = static_cast<int>(port.handle());
    int raise = 0;
    int lower = 0;
    (settings.dataTerminalReady ? raise : lower) |= TIOCM_DTR;
    (settings.requestToSend ? raise : lower) |= TIOCM_RTS;
    if (lower != 0)
        ::ioctl(fd, TIOCMBIC, &lower);
    if (raise != 0)
        ::ioctl(fd, TIOCMBIS, &raise);
#else
    port.setDataTerminalReady(settings.dataTerminalReady);
    port.setRequestToSend(settings.requestToSend);
#endif
    port.clearError();
}

void closeWithoutRestoring(QSerialPort& port)
{
    if (!port.isOpen())
        return;
#ifdef Q_OS_UNIX
    // The terminal's descriptor is closed here, as it is, by putting /dev/null in its place;
    // QSerialPort's close then restores onto /dev/null, which refuses, and closes that.
    const int fd = static_cast<int>(port.handle());
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0 && null >= 0)
        ::dup3(null, fd, O_CLOEXEC);
    if (null >= 0)
        ::close(null);
#endif
    // What refused was /dev/null, not the port: no signal for it.
    const QSignalBlocker quiet(port);
    port.close();
    port.clearError();
}
