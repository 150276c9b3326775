// The tick's watchdog: the UI thread's tick counts the ticks since the reader last accepted a
// frame (MissedTicks), and after too many of them the link counts as lost.
#pragma once

#include <cstdint>

constexpr std::int32_t WatchdogTicks = 3;

// More missed ticks than WatchdogTicks: "NO CONNECTION", and the tick stops refreshing the table.
constexpr bool watchdogFired(std::int32_t missedTicks)
{
    return missedTicks > WatchdogTicks;
}
