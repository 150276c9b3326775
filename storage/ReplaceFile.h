// Writing an export so that it replaces its target whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

// Makes bytes the content of the file at path, creating or replacing it. The old file stays
// untouched until every byte is written. Once it is replaced, leftovers of earlier writes of
// the same file that were cut short (their temporary "NAME.XXXXXX" files, beginning as these
// bytes do) are removed. A link at path is replaced by the file; what it led to stays as it
// was (a link dropped among the runs never turns a report into a write elsewhere). Throws UserError
// naming the path and the system's reason when the file cannot be created ("Cannot create file
// ...") or written ("Cannot write file ...").
void replaceFileWith(const QString& path, const QByteArray& bytes);
