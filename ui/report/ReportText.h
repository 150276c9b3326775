// The report's heading from what the window or the command line knows, in the report's words.
#pragma once

#include "core/ReportContent.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

constexpr char ReportExtension[] = ".pdf";
constexpr char ChartExtension[] = ".png";

// when as "2026-12-20 15:20"; source the port or the capture's file name; reference as
// referenceHeading gives it, empty when none is loaded; measured as measuredText gives it;
// notes a line each, blank lines left out.
ReportHeading reportHeading(const QDateTime& when, const QString& source, bool fromCapture,
                            std::uint8_t sensorPos, const QString& notes, const QString& reference,
                            double tolerance, const QString& measured = {});

// The notes as typed, a line each with its spaces tidied, blank lines left out.
QString notesLines(const QString& notes);

// The legend's name of the measured run: "this run 2026-11-02 14:03:22, notes' first line"
// ("this run" alone when its start is not known).
QString runLegend(const QString& measured, const QString& notes);
