/*
 * Defines once the objects that the header only declares extern.
 */
#include "core/ProcessState.h"

AdvanceTable Table;
std::atomic<std::uint8_t> SensorPos{DefaultSensorPos};
std::atomic<std::int32_t> MissedTicks{0};
std::atomic<bool> EndRequested{false};
