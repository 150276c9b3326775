// Writing an export so that it replaces its target whole or not at all.
#include "ReplaceFile.h"

#include "StorageNames.h"
#include "UserError.h"

#include <QDir>

namespace {

QString ShownPath(const QSaveFile& file)
{
    return QDir::toNativeSeparators(file.fileName());
}

}  // namespace

void OpenReplacement(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(ShownPath(file), file.errorString())
                            .toStdString());
}

void ThrowWriteError(const QSaveFile& file, const QString& reason)
{
    throw UserError(
        QString::fromLatin1(CannotWriteFileText).arg(ShownPath(file), reason).toStdString());
}

void CommitReplacement(QSaveFile& file)
{
    // A failed write has already cancelled the save; commit then reports it and the temporary
    // file goes away with the QSaveFile.
    if (!file.commit())
        ThrowWriteError(file, file.errorString());
}
