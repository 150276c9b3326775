// File > Export statistics...: the per-bin statistics as a CSV file.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"

#include <QString>

// Writes formatStatsCsv of reading (and the reference, when not null) to path, replacing an
// existing file only once the whole text is written. Throws UserError naming the path and the
// system's reason when the file cannot be created or written; the old file then stays whole.
void writeStatsCsv(const QString& path, const TableReading& reading,
                   const ReferenceCurve* reference);
