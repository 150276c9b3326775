// Reading a raw capture back: the file's bytes, block by block, through a replay.
#pragma once

#include "core/CaptureReplay.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// Called after each block with the bytes read so far and the file's size; false cancels.
using CaptureProgress = std::function<bool(qint64 done, qint64 total)>;

// Runs the whole capture at path through replay. False when progress cancelled it. Throws
// UserError naming the file and the reason when it cannot be opened or read, or when no frame
// was found in it.
bool replayCaptureFile(const QString& path, CaptureReplay& replay,
                       const CaptureProgress& progress = {});
// The same, with measured called for every accepted frame in order.
bool replayCaptureFrames(const QString& path, CaptureReplay& replay,
                         const std::function<void(const Measurement&)>& measured,
                         const CaptureProgress& progress = {});
