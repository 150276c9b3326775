// The framing rule: bytes go in as they arrive; at every CR what is queued up to that CR, at
// most 255 bytes, becomes one chunk. The caller decodes chunks of exactly 11 bytes and drops
// the rest. The rest of an over-long queue waits for the next CR.
//
// Cutting at the CR itself, rather than at whatever the port holds when the reader wakes up,
// means a frame is never lost because the reader woke late.
#pragma once

#include "SensorFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t MaxChunk = 255;     // at most this many bytes are taken per CR
constexpr std::size_t QueueLimit = 4096;  // like a driver's input queue; the oldest bytes go first

class FrameCutter {
public:
    struct Counts {
        std::uint64_t chunks = 0;      // CRs seen, i.e. chunks cut
        std::uint64_t frames = 0;      // chunks of exactly 11 bytes
        std::uint64_t overflowed = 0;  // bytes dropped because the queue was full
    };

    // Feeds bytes; onChunk(std::span<const std::uint8_t>) is called for every chunk cut,
    // whatever its length, in order.
    template <typename OnChunk>
    void feed(std::span<const std::uint8_t> bytes, OnChunk&& onChunk);

    // Queued bytes that no CR has taken yet.
    std::size_t pending() const { return m_size; }
    const Counts& counts() const { return m_counts; }
    void reset() { m_start = m_size = 0; }

private:
    void push(std::uint8_t byte);

    // A ring over m_buffer: m_size bytes from m_start.
    std::array<std::uint8_t, QueueLimit> m_buffer{};
    std::size_t m_start = 0;
    std::size_t m_size = 0;
    std::array<std::uint8_t, MaxChunk> m_chunk{};
    Counts m_counts;
};

inline void FrameCutter::push(std::uint8_t byte)
{
    if (m_size == QueueLimit) {
        m_start = (m_start + 1) % QueueLimit;
        --m_size;
        ++m_counts.overflowed;
    }
    m_buffer[(m_start + m_size) % QueueLimit] = byte;
    ++m_size;
}

template <typename OnChunk>
void FrameCutter::feed(std::span<const std::uint8_t> bytes, OnChunk&& onChunk)
{
    for (const std::uint8_t byte : bytes) {
        push(byte);
        if (byte != FrameTerminator)
            continue;
        // The queue now ends at this CR: take its front, at most MaxChunk bytes.
        const std::size_t n = m_size < MaxChunk ? m_size : MaxChunk;
        for (std::size_t i = 0; i < n; ++i)
            m_chunk[i] = m_buffer[(m_start + i) % QueueLimit];
        m_start = (m_start + n) % QueueLimit;
        m_size -= n;
        ++m_counts.chunks;
        if (n == FrameSize)
            ++m_counts.frames;
        onChunk(std::span<const std::uint8_t>(m_chunk.data(), n));
    }
}
