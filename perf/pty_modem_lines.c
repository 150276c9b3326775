/* Preloaded into a peer terminal under scripts/perf-live: a pseudo-terminal has no modem lines,
 * and a terminal program that reads or sets them (QSerialPort's pinout signals) gives up on the
 * port when the call fails. Here those calls succeed on any device that lacks the lines, which
 * then read as all off; every other call goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, void*);
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (!real)
        real = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
    const int result = real(fd, request, arg);
    const int modemLines = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                           request == TIOCMBIC;
    if (result == -1 && errno == ENOTTY && modemLines) {
        if (request == TIOCMGET)
            *(int*)arg = 0;
        return 0;
    }
    return result;
}
