// The text export: the table's rows as a CR LF text file.
#pragma once

#include "core/TextTable.h"

#include <QString>

#include <vector>

// Writes the header and one line per row (formatTextTable) to path as plain bytes, replacing an
// existing file only once the whole text is written. Throws UserError naming the path and the
// system's reason when the file cannot be created or written; the old file then stays whole.
void writeTextExport(const QString& path, const std::vector<TextRow>& rows);
