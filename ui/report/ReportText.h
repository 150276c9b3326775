// The report's heading from what the window or the command line knows, in the report's words.
#pragma once

#include "core/ReportContent.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

constexpr char ReportExtension[] = ".pdf";
constexpr char ChartExtension[] = ".png";

// when as "2026-12-20 15:20"; source the port or the capture's file name; the reference by
// its file name, empty when none is loaded.
ReportHeading reportHeading(const QDateTime& when, const QString& source, bool fromCapture,
                            std::uint8_t sensorPos, const QString& notes,
                            const QString& referencePath, double tolerance);
