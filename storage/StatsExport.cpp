#include "StatsExport.h"

#include "ReplaceFile.h"
#include "StatsReport.h"

void WriteStatsCsv(const QString& path, const TableReading& reading,
                   const ReferenceCurve* reference)
{
    const std::string csv = FormatStatsCsv(reading, reference);
    ReplaceFileWith(path, QByteArray(csv.data(), qsizetype(csv.size())));
}
