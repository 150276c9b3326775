// The pseudo-terminal pair behind the simulator and the port tests.
#include "tools/common/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        throw std::system_error(errno, std::generic_category(), "tcgetattr");
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        throw std::system_error(errno, std::generic_category(), "tcsetattr");
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    try {
        makeRaw(slave);
        makeRaw(master);
    } catch (...) {
        ::close(slave);
        ::close(master);
        throw;
    }
    ::close(slave);
    // Writes never block the caller; write() waits for room itself, with a time limit.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slavePath = name;
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
}

long PseudoTerminal::writeSome(std::span<const std::uint8_t> bytes)
{
    if (m_master < 0)
        return -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: the slave's queue is full
        }
    }
    return static_cast<long>(done);
}

bool PseudoTerminal::write(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        const long n = writeSome(bytes);
        if (n < 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        if (bytes.empty())
            break;
        if (Clock::now() >= deadline)
            return false;
        // A full queue drains only as fast as the other side reads; poll cannot wait for that
        // while nobody has the slave open (it reports a hang-up at once), so nap briefly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool PseudoTerminal::hasListener() const
{
    if (m_master < 0)
        return false;
    pollfd watch{m_master, POLLIN, 0};
    if (::poll(&watch, 1, 0) < 0)
        return false;
    // The master reports a hang-up exactly while no slave descriptor is open.
    return (watch.revents & POLLHUP) == 0;
}

std::size_t PseudoTerminal::bytesFromSlave() const
{
    int queued = 0;
    if (m_master < 0 || ::ioctl(m_master, FIONREAD, &queued) != 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

termios PseudoTerminal::slaveSettings() const
{
    termios settings{};
    // On a master descriptor the terminal calls act on the slave's settings.
    if (m_master >= 0)
        ::tcgetattr(m_master, &settings);
    return settings;
}

void PseudoTerminal::closeMaster()
{
    if (m_master < 0)
        return;
    ::close(m_master);
    m_master = -1;
}
