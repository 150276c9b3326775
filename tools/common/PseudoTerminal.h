// A pseudo-terminal pair standing in for a serial device: the slave side is the "port" a
// program opens by path, the master side is the far end, written by the simulator and tests.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Both sides are put in raw mode, so bytes pass unchanged in both directions (a CR stays a
// CR). The helper keeps no slave descriptor of its own: a pseudo-terminal stays usable while
// its master is open, its raw settings and any queued bytes survive until a program opens the
// slave path, and this way hasListener() can tell whether anyone has the device open.
//
// Bytes written while nobody has the slave open stay queued for the next program that opens
// it, unlike a real line, where they would be lost.
class PseudoTerminal {
public:
    // Opens a new pair; throws std::system_error when the system has none to give.
    PseudoTerminal();
    ~PseudoTerminal();  // closes the master side if still open
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The slave device path, e.g. "/dev/pts/3": what a program opens as its serial port.
    const std::string& slavePath() const { return m_slavePath; }

    // Writes every byte to the master side; false when the master is closed, or when the
    // bytes could not all be written within timeoutMs because nobody reads the slave.
    bool write(std::span<const std::uint8_t> bytes, int timeoutMs = 2000);

    // Writes as much as fits now without waiting; the count written, or -1 when the master is
    // closed. A real line drops what nobody takes; the simulator uses this.
    long writeSome(std::span<const std::uint8_t> bytes);

    // True while some program has the slave open.
    bool hasListener() const;

    // Bytes the slave side has written that wait to be read at the master: a port that sends
    // nothing leaves this at 0.
    std::size_t bytesFromSlave() const;

    // The slave's line settings as the kernel holds them (what a program's port applied).
    termios slaveSettings() const;

    // Closes the master side: for the program that has the slave open, the device is gone.
    void closeMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};
