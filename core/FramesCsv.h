// Frames as CSV: one row per decoded frame with the time it came at, comma-separated as the
// statistics CSV (RFC 4180, "." decimals, CR LF), for a spreadsheet or a plotting script.
#pragma once

#include "core/Measurement.h"

#include <cstdint>
#include <string>

constexpr const char* FramesCsvHeader =
    "Time s,RPM,Delay us,Advance deg,Volt L V,Volt H V,Polarity";

// The line's pace at 9600 baud: an 11-byte frame takes 11.46 ms.
constexpr double LineSecondsPerFrame = 0.01146;

// The time of a frame at the line's pace: the frames before it and the bytes skipped on the
// way, 11.46 ms per 11 bytes; the first frame comes at 0 s.
double lineTimeOfFrame(std::uint64_t framesBefore, std::uint64_t bytesSkipped);

// The header line, CR LF.
std::string framesCsvHeader();
// Appends one row: the seconds with three decimals, the RPM, the delay, the advance, the
// voltages in volts ("12.5"), and "positive", "negative" or an empty field.
void appendFramesCsvRow(std::string& csv, double seconds, const Measurement& m);
