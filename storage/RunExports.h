// What the run browser exports of a kept run: a copy of its capture, its statistics CSV and its
// frames CSV, each decoded from the capture alone and written whole or not at all. Any thread;
// each takes a progress that cancels it when it says false: the file at path then stays as it
// was, and the function returns false.
#pragma once

#include "core/ReferenceCurve.h"
#include "storage/CaptureFile.h"

#include <QString>

#include <cstdint>

// Copies the capture at capturePath to path, block by block (a run can be large). Throws
// UserError naming the file and the reason when either cannot be read or written; an existing
// file at path then stays whole.
bool copyCapture(const QString& capturePath, const QString& path,
                 const CaptureProgress& progress = {});

// The statistics CSV of the capture decoded at sensorPos, beside reference when not null.
bool writeCaptureStatsCsv(const QString& capturePath, std::uint8_t sensorPos,
                          const ReferenceCurve* reference, const QString& path,
                          const CaptureProgress& progress = {});

// One row per frame of the capture decoded at sensorPos, timed by the run's arrival index, or
// at the line's pace from the run's start when it has none.
bool writeCaptureFramesCsv(const QString& capturePath, std::uint8_t sensorPos, const QString& path,
                           const CaptureProgress& progress = {});
