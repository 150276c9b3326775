// Writing an export so that it replaces its target whole or not at all.
#include "storage/ReplaceFile.h"

#include "core/UserError.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

[[noreturn]] void throwError(const char* text, const QString& path, const QString& reason)
{
    throw UserError(
        QString::fromLatin1(text).arg(QDir::toNativeSeparators(path), reason).toStdString());
}

// The first line of what is written, by which a leftover of an earlier write of the same file
// is known; empty when it is too short to tell ours from anything else.
QByteArray firstLine(const QByteArray& bytes)
{
    constexpr qsizetype Longest = 12;
    constexpr qsizetype Shortest = 8;
    qsizetype end = bytes.indexOf('\n');
    if (end < 0 || end > Longest)
        end = std::min(bytes.size(), Longest);
    return end < Shortest ? QByteArray() : bytes.left(end);
}

// A write ended before its commit (the program killed) leaves its temporary file "NAME.XXXXXX"
// beside the target. Once a write of the same file has succeeded, such files are removed: only
// regular files named so, whose bytes begin as this write's did.
void removeLeftovers(const QString& path, const QByteArray& bytes)
{
    const QByteArray start = firstLine(bytes);
    if (start.isEmpty())
        return;
    const QFileInfo target(path);
    const QRegularExpression temporary(u'^' + QRegularExpression::escape(target.fileName()) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QStringList names = target.absoluteDir().entryList(
        {target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!temporary.match(name).hasMatch())
            continue;
        const QString leftover = target.absoluteDir().filePath(name);
        if (!notRegularReason(leftover).isEmpty())
            continue;
        QFile file;
        if (!openRegularFile(file, leftover, QIODevice::ReadOnly).isEmpty())
            continue;
        const bool ours = file.read(start.size()) == start;
        file.close();
        if (ours)
            QFile::remove(leftover);
    }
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
    removeLeftovers(path, bytes);
}
