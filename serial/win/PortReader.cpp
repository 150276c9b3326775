// The reader thread's body on Windows: open, configure, and decode every frame the framer finds
// until told to stop.
#include "serial/PortReader.h"

#include "core/FrameSync.h"
#include "serial/win/Win32Port.h"

#include <array>
#include <cstdint>
#include <span>

void PortReader::stop()
{
    // The reader sees the request within one read's wait (ReadWaitMs), or at once while idle.
    m_stopping.store(true);
    m_stopSignal.release();
    waitForEnd();
}

void PortReader::readPort()
{
    DWORD error = ERROR_SUCCESS;
    HANDLE port = openPortExclusive(m_devicePath, error);
    if (port == INVALID_HANDLE_VALUE) {
        m_opened.set_value(false);
        return;
    }
    if (!configurePort(port)) {
        ::CloseHandle(port);
        m_opened.set_value(false);
        return;
    }
    m_applied = readBackSettings(port);

    FrameSync framer;
    // One buffer for the thread's life: a read allocates nothing. A read holds a frame or a
    // few; a full buffer is read again at once.
    std::array<std::uint8_t, 255> buffer;
    m_opened.set_value(true);

    while (!m_stopping.load()) {
        DWORD got = 0;
        if (!::ReadFile(port, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            // The device has gone (unplugged, driver ended): its handle is dead for good.
            break;
        }
        if (got == 0) {
            // A read that timed out on a quiet line; a device gone without failing the read
            // fails when asked for its state.
            DWORD errors = 0;
            if (!::ClearCommError(port, &errors, nullptr))
                break;
            continue;
        }
        const std::span<const std::uint8_t> received(buffer.data(), got);
        if (m_rawSink)
            m_rawSink(received);
        framer.feed(received, [this](std::span<const std::uint8_t, FrameSize> frame) {
            DecodeFrame(m_target, frame);
        });
        m_counters.publish(framer.counters());
    }
    ::CloseHandle(port);
    if (m_stopping.load())
        return;

    // A dead device is closed and left alone: no more reads, no frames. The reader idles until
    // it is told to stop.
    m_lost.store(true);
    m_stopSignal.acquire();
}
