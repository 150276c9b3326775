// The reader's link counters, published for the UI thread: the reader stores them after every
// read, the UI thread loads them whenever it likes, and neither waits for the other.
#pragma once

#include "core/LinkCounters.h"

#include <atomic>
#include <cstdint>

class PublishedCounters {
public:
    // Reader thread (or the UI thread while no reader runs).
    void publish(const LinkCounters& counters)
    {
        m_bytesReceived.store(counters.bytesReceived, std::memory_order_relaxed);
        m_framesDecoded.store(counters.framesDecoded, std::memory_order_relaxed);
        m_bytesSkipped.store(counters.bytesSkipped, std::memory_order_relaxed);
        m_stepsLost.store(counters.stepsLost, std::memory_order_relaxed);
        m_stepsFound.store(counters.stepsFound, std::memory_order_relaxed);
        m_ambiguous.store(counters.ambiguous, std::memory_order_relaxed);
        m_bytesDropped.store(counters.bytesDropped, std::memory_order_release);
    }

    // Any thread. Each value is one the reader published; taken while the reader publishes,
    // some may be one read newer than others.
    LinkCounters load() const
    {
        LinkCounters counters;
        counters.bytesDropped = m_bytesDropped.load(std::memory_order_acquire);
        counters.bytesReceived = m_bytesReceived.load(std::memory_order_relaxed);
        counters.framesDecoded = m_framesDecoded.load(std::memory_order_relaxed);
        counters.bytesSkipped = m_bytesSkipped.load(std::memory_order_relaxed);
        counters.stepsLost = m_stepsLost.load(std::memory_order_relaxed);
        counters.stepsFound = m_stepsFound.load(std::memory_order_relaxed);
        counters.ambiguous = m_ambiguous.load(std::memory_order_relaxed);
        return counters;
    }

private:
    // Written by the reader thread, read by the UI thread.
    std::atomic<std::uint64_t> m_bytesReceived{0};
    std::atomic<std::uint64_t> m_framesDecoded{0};
    std::atomic<std::uint64_t> m_bytesSkipped{0};
    std::atomic<std::uint64_t> m_stepsLost{0};
    std::atomic<std::uint64_t> m_stepsFound{0};
    std::atomic<std::uint64_t> m_bytesDropped{0};
    std::atomic<bool> m_ambiguous{false};
};
