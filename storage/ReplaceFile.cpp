// Writing an export so that it replaces its target whole or not at all.
#include "storage/ReplaceFile.h"

#include "core/UserError.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QSaveFile>

namespace {

[[noreturn]] void throwError(const char* text, const QString& path, const QString& reason)
{
    throw UserError(
        QString::fromLatin1(text).arg(QDir::toNativeSeparators(path), reason).toStdString());
}

}  // namespace

void replaceFileWith(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered, and every short write retried: a buffered QSaveFile that runs out of space
    // part-way keeps the bytes that fitted, reports no error and commits a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throwError(CannotCreateFileText, path, file.errorString());
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 chunk = file.write(bytes.constData() + written, bytes.size() - written);
        if (chunk <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throwError(CannotWriteFileText, path, reason);
        }
        written += chunk;
    }
    // Without a commit the temporary file is removed and the old target stays as it was.
    if (!file.commit())
        throwError(CannotWriteFileText, path, file.errorString());
}
