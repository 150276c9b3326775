// What a report of a measurement says, as text: its heading, one row per measured bin with the
// last and the spread of the advance, the delay, the voltages and the reference, and the summary
// line. How it is laid out on paper is the window's.
#pragma once

#include "core/AdvanceTable.h"
#include "core/LinkCounters.h"
#include "core/ReferenceCurve.h"
#include "core/Verdict.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

enum ReportColumn {
    ReportRpm,
    ReportFrames,
    ReportLast,
    ReportMean,
    ReportMin,
    ReportMax,
    ReportSigma,
    ReportDelay,
    ReportVoltLow,
    ReportVoltHigh,
    ReportReference,
    ReportDifference,
    ReportColumns
};

// The table's header row, UTF-8.
extern const std::array<const char*, ReportColumns> ReportHeaders;

constexpr const char* ReportTitle = "Torvidane advance report";

// One row of the report's table.
struct ReportRow {
    int bin = 0;
    std::array<std::string, ReportColumns> texts;
    bool outside = false;          // has a reference point and lies outside the tolerance
    BinMark mark = BinMark::None;  // pass, fail or thin, with the frames a bin needs
};

// One row per measured bin from 10 to 200, in ascending order: the RPM, the frames, the last
// advance (as the grid shows it), the mean, minimum, maximum and standard deviation of the
// advance and the mean delay (as the STATS page shows them), the last voltages, and with a
// reference its advance and the difference, marked when outside the tolerance.
// mark follows binMarkOf with binFrames needed (0: any frame counts).
std::vector<ReportRow> reportRows(const TableReading& reading, const ReferenceCurve* reference,
                                  double tolerance, int binFrames = 0);

// The table's mark column: its header and each row's mark ("pass", "FAIL", "thin").
constexpr const char* ReportMarkHeader = "Pass";

// What the heading names; texts already formatted by the caller (UTF-8).
struct ReportHeading {
    std::string when;    // date and time the report was made
    std::string source;  // the port or the capture
    bool fromCapture = false;
    int sensorPos = 0;
    std::string notes;      // the user's lines: engine, customer, what was changed
    std::string reference;  // the reference's name and date; empty when none is loaded
    double tolerance = 0;
    std::string measured;  // when the run was measured (its start and duration); may be empty
};

// The heading's lines under the title, as label and value: "Measured" (only when known),
// "Printed", "Port" or "Capture", "Frames" (only with link: what the framer made of a capture,
// frames decoded, frames refused beyond a hard limit and the bytes in no frame decoded:
// skipped, dropped, refused or left at the end), "Sensor position", "Notes" (only when there
// are notes; a line each, the label on the first), "Reference" ("none" without one).
std::vector<std::pair<std::string, std::string>> reportHeadingLines(
    const ReportHeading& heading, const LinkCounters* link = nullptr);
