/*
 * Turns a reading, and separately a heading, into finished strings. reportRows walks the shown
 * bins and takes most texts from statsRowOf, the mark from binMarkOf and the last frame's values
 * from the reading's cells. reportHeadingLines needs no reading, only the heading and, when given,
 * the link counters. Neither keeps state between calls.
 */
#include "core/ReportContent.h"

#include "core/CellText.h"
#include "core/SensorFrame.h"
#include "core/StatsReport.h"

#include <string>

// Indexed by ReportColumn, so the order must follow that enum; "\xcf\x83" is the sigma in UTF-8.
const std::array<const char*, ReportColumns> ReportHeaders = {
    "RPM",      "Frames",   "Last",   "Mean",   "Min", "Max",
    "\xcf\x83", "Delay uS", "Volt L", "Volt H", "Ref", "Diff"};

std::vector<ReportRow> reportRows(const TableReading& reading, const ReferenceCurve* reference,
                                  double tolerance, int binFrames)
{
    std::vector<ReportRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const BinStats& stats = reading.stats[bin];
        if (!stats.measured())
            continue;
        const StatsRow stat = statsRowOf(bin, stats, reference, tolerance);
        ReportRow row;
        row.bin = bin;
        row.outside = stat.outside;
        row.mark = binMarkOf(bin, stats, reference, tolerance, binFrames);
        auto& t = row.texts;
        t[ReportRpm] = stat.texts[StatsRpm];
        t[ReportFrames] = stat.texts[StatsFrames];
        t[ReportMean] = stat.texts[StatsMean];
        t[ReportMin] = stat.texts[StatsMin];
        t[ReportMax] = stat.texts[StatsMax];
        t[ReportSigma] = stat.texts[StatsSigma];
        t[ReportDelay] = stat.texts[StatsDelay];
        t[ReportReference] = stat.texts[StatsReference];
        t[ReportDifference] = stat.texts[StatsDifference];
        // The last values come from the cells, not from the statistics. Without a filled cell
        // these three texts stay empty, but the row is still added.
        if (reading.cells[bin].filled()) {
            const BinTexts cells = cellTexts(reading.cells[bin]);
            t[ReportLast] = cells.advance;
            t[ReportVoltLow] = cells.voltLow;
            t[ReportVoltHigh] = cells.voltHigh;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::pair<std::string, std::string>> reportHeadingLines(const ReportHeading& heading,
                                                                    const LinkCounters* link)
{
    std::vector<std::pair<std::string, std::string>> lines;
    if (!heading.measured.empty())
        lines.emplace_back("Measured", heading.measured);
    lines.emplace_back("Printed", heading.when);
    lines.emplace_back(heading.fromCapture ? "Capture" : "Port", heading.source);
    // The bytes of a refused frame count as skipped, since only decoded frames are subtracted:
    // 1000 bytes with 90 frames decoded leave 1000 - 11 * 90 = 10.
    if (link)
        lines.emplace_back(
            "Frames", std::to_string(link->framesDecoded) + " decoded, " +
                          std::to_string(link->framesRefused) + " refused, " +
                          std::to_string(link->bytesReceived - FrameSize * link->framesDecoded) +
                          " bytes skipped");
    lines.emplace_back("Sensor position", decimalText(heading.sensorPos) + "\xc2\xb0");
    // Cuts the notes at each newline and drops empty lines: "a\n\nb" gives "Notes" with a, then an
    // empty label with b.
    std::size_t at = 0;
    const char* label = "Notes";
    while (at < heading.notes.size()) {
        std::size_t end = heading.notes.find('\n', at);
        end = end == std::string::npos ? heading.notes.size() : end;
        if (end > at) {
            lines.emplace_back(label, heading.notes.substr(at, end - at));
            label = "";
        }
        // Steps over the newline; after the last line this passes the size, which ends the loop.
        at = end + 1;
    }
    lines.emplace_back("Reference", heading.reference.empty()
                                        ? std::string("none")
                                        : heading.reference + ", tolerance \xc2\xb1" +
                                              toleranceDegreesText(heading.tolerance) + "\xc2\xb0");
    return lines;
}
