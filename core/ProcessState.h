// The process-wide measurement state shared by the reader thread and the UI thread, and the
// request to end the program.
#pragma once

#include "core/AdvanceTable.h"

#include <atomic>
#include <cstdint>

constexpr std::uint8_t DefaultSensorPos = 12;

// Filed by the reader thread, read and cleared by the UI thread; guarded by its own lock.
extern AdvanceTable Table;
// Written by the UI thread only, read once per frame by the reader thread.
extern std::atomic<std::uint8_t> SensorPos;
// Incremented by the UI thread's tick, zeroed by the reader thread for every accepted frame.
extern std::atomic<std::int32_t> MissedTicks;
// Set once the program is asked to end (SIGTERM, SIGHUP, SIGINT;
// on Windows Ctrl+C, Ctrl+Break and the end of the session), by the signal handler; read on the UI
// thread by long work (a capture being decoded, a reconnection) so that it stops at once.
extern std::atomic<bool> EndRequested;
