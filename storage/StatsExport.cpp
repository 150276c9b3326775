/*
 * Formats the whole CSV in memory first, so a failure while formatting leaves the file at path
 * untouched.
 */
#include "storage/StatsExport.h"

#include "core/StatsReport.h"
#include "storage/ReplaceFile.h"

void writeStatsCsv(const QString& path, const TableReading& reading,
                   const ReferenceCurve* reference)
{
    const std::string csv = formatStatsCsv(reading, reference);
    replaceFileWith(path, QByteArray(csv.data(), qsizetype(csv.size())));
}
