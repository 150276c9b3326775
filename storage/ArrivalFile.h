// The arrival index beside a run's capture ("run-....bin" -> "run-....idx"): when each batch
// of bytes came from the port, so that the frames of the run can be timed as they arrived.
#pragma once

#include "core/ArrivalIndex.h"

#include <QString>

QString arrivalIndexPathOf(const QString& capturePath);

// The index beside capturePath, as far as it is valid for the capture as it is now; empty
// when there is none or it cannot be read as a regular file (the frames are then timed at the
// line's pace). Never waits: a FIFO or a device in its place is not opened.
ArrivalIndex readArrivalIndex(const QString& capturePath);
