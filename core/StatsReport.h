// How the per-bin statistics are written as text: the STATS page's cells and summary line, and
// the statistics CSV that File > Export statistics... and torvidane-decode --stats-csv write.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"

#include <array>
#include <cstdint>
#include <string>

enum StatsColumn {
    StatsRpm,
    StatsFrames,
    StatsMean,
    StatsMin,
    StatsMax,
    StatsSigma,
    StatsDelay,
    StatsReference,
    StatsDifference,
    StatsColumns
};

// The STATS page's header row, UTF-8.
extern const std::array<const char*, StatsColumns> StatsHeaders;

// Degrees, in tenths: 0.0 to 10.0.
constexpr int DefaultTolerance = 1;
constexpr int MinTolerance = 0;
constexpr int MaxTolerance = 10;
constexpr int ToleranceDecimals = 1;

// A tolerance as the texts show it: whole degrees as a whole number ("1"), else with its tenth
// ("1.5").
std::string toleranceDegreesText(double tolerance);

// Follows a difference that lies outside the tolerance, so the row reads as marked also
// without colour.
constexpr const char* OutOfToleranceMark = " !";

// The measured mean minus the reference, and whether that lies outside +-tolerance degrees.
struct Comparison {
    double difference = 0;
    bool outside = false;
};
Comparison compare(const BinStats& stats, double reference, double tolerance);

// One row of the STATS page. A bin without frames shows only its RPM (and the reference
// advance when there is one); reference is null when none is loaded. A bin between two points
// of the reference is compared with the line that joins them (ReferenceCurve::at), which
// shows with one decimal when it is not whole.
struct StatsRow {
    std::array<std::string, StatsColumns> texts;
    bool outside = false;  // measured, has a reference there, and lies outside the tolerance
};
StatsRow statsRowOf(int bin, const BinStats& stats, const ReferenceCurve* reference,
                    double tolerance);

// "52 bins measured, 3421 frames; 49 of 52 within ±1° of the reference" (UTF-8), counting
// bins 10 to 200; "...; no reference" when none is loaded.
std::string statsSummaryText(const TableReading& reading, const ReferenceCurve* reference,
                             double tolerance);

// The statistics as CSV (RFC 4180: "," between fields, "." in numbers, one header line, CR LF
// after every line, ASCII): one row per measured bin 10 to 200 in ascending order. Means and
// deviations carry three decimals; Reference and Difference are empty where the reference has
// no value for the bin (before its first point, after its last).
std::string formatStatsCsv(const TableReading& reading, const ReferenceCurve* reference);
