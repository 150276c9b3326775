// Writing an export so that it replaces its target whole or not at all.
#pragma once

#include <QSaveFile>
#include <QString>

// Opens file (a QSaveFile on the target path) for writing; throws UserError naming the path
// and the system's reason when it cannot be created.
void OpenReplacement(QSaveFile& file);

// Makes the written text the target's content; throws UserError naming the path and the
// reason when writing or replacing failed. On failure the old target stays as it was.
void CommitReplacement(QSaveFile& file);

// Throws the write error for file with the given reason.
[[noreturn]] void ThrowWriteError(const QSaveFile& file, const QString& reason);
