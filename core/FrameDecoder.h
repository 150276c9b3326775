// Files one 11-byte chunk into the table, restarts the watchdog and hands the status text to
// whoever shows it: the decoder the live reader runs for every frame.
#pragma once

#include "core/AdvanceTable.h"
#include "core/FrameFigures.h"
#include "core/SensorFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Called on the reader thread for every accepted frame; it must return at once. The text is
// valid during the call only: a sink that keeps it copies it (into a buffer it reuses, so
// that no frame costs an allocation).
using StatusSink = std::function<void(std::string_view)>;
// The same hand-over with the frame's figures beside its text, for a window that shows both.
using FrameSink = std::function<void(std::string_view, const FrameFigures&)>;

// What DecodeFrame reads and writes besides the frame itself.
struct DecodeTarget {
    AdvanceTable& table;
    const std::atomic<std::uint8_t>& sensorPos;
    std::atomic<std::int32_t>& missedTicks;
    StatusSink statusSink;
    FrameSink frameSink{};  // called after statusSink, when set
};

// The decoder proper: runs on the reader thread for every chunk of exactly 11 bytes.
void DecodeFrame(const DecodeTarget& target, std::span<const std::uint8_t, FrameSize> chunk);
