// What the run browser exports of a kept run: a copy of its capture, its statistics CSV and its
// frames CSV, each decoded from the capture alone and written whole or not at all.
#pragma once

#include "core/ReferenceCurve.h"

#include <QString>

#include <cstdint>

// Copies the capture at capturePath to path, block by block (a run can be large). Throws
// UserError naming the file and the reason when either cannot be read or written; an existing
// file at path then stays whole.
void copyCapture(const QString& capturePath, const QString& path);

// The statistics CSV of the capture decoded at sensorPos, beside reference when not null.
void writeCaptureStatsCsv(const QString& capturePath, std::uint8_t sensorPos,
                          const ReferenceCurve* reference, const QString& path);

// One row per frame of the capture decoded at sensorPos, timed at the line's pace from the
// run's start (a capture keeps the bytes, not when they came).
void writeCaptureFramesCsv(const QString& capturePath, std::uint8_t sensorPos, const QString& path);
