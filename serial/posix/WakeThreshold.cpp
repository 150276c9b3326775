// The wake threshold: the terminal's VMIN, which poll() honours while VTIME is 0. A read still
// returns whatever is queued, since the port is non-blocking.
#include "serial/posix/WakeThreshold.h"

#include <algorithm>

#ifdef __unix__
#include <termios.h>
#endif

WakeThreshold::WakeThreshold(int fd) : m_fd(fd)
{
#ifdef __unix__
    termios settings{};
    // Only a terminal whose inter-byte timer is off: with VTIME set, VMIN means something else.
    m_usable = fd >= 0 && ::tcgetattr(fd, &settings) == 0 && settings.c_cc[VTIME] == 0;
#endif
}

void WakeThreshold::set(std::size_t bytes)
{
    bytes = std::clamp<std::size_t>(bytes, 1, 255);
    if (!m_usable || bytes == m_bytes)
        return;
#ifdef __unix__
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        return;
    settings.c_cc[VMIN] = static_cast<cc_t>(bytes);
    if (::tcsetattr(m_fd, TCSANOW, &settings) == 0)
        m_bytes = bytes;
#endif
}
