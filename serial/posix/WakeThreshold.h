// How many bytes the terminal driver gathers before it reports the port readable. In step the
// reader needs to look only when the frame under way can be complete, so the driver holds the
// bytes of a frame that arrive one by one and wakes the reader once, for the CR, instead of
// eleven times.
#pragma once

#include <cstddef>

class WakeThreshold {
public:
    // fd: the open port; the threshold starts at one byte, as the port was opened.
    explicit WakeThreshold(int fd);

    // Wake the reader once `bytes` are queued (1 to 255). Asks the driver only on a change.
    void set(std::size_t bytes);

private:
    int m_fd;
    std::size_t m_bytes = 1;
    bool m_usable = false;
};
