// The text export: the table's rows as a CR LF text file.
#include "storage/TextExport.h"

#include "storage/ReplaceFile.h"

void writeTextExport(const QString& path, const std::vector<TextRow>& rows)
{
    const std::string text = formatTextTable(rows);
    replaceFileWith(path, QByteArray(text.data(), qsizetype(text.size())));
}
