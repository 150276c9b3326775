// Where the program keeps the user's settings and run history.
#include "storage/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr const char* PortableSettingsName = "Torvidane.ini";
constexpr const char* RunsFolderName = "runs";

}  // namespace

// Only joins paths: nothing is looked up or created here, so the runs folder may not exist yet.
DataFolders dataFoldersFor(const QString& programFolder, bool portable, const QString& localData)
{
    if (portable) {
        const QDir program(programFolder);
        return {program.filePath(QString::fromLatin1(PortableSettingsName)),
                program.filePath(QString::fromLatin1(RunsFolderName))};
    }
    return {{}, QDir(localData).filePath(QString::fromLatin1(RunsFolderName))};
}

DataFolders dataFolders()
{
    // Without the application object the program's folder is not known: no portable copy.
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // A folder with the marker's name does not count, only a file does.
    const bool portable =
        !program.isEmpty() &&
        QFileInfo(QDir(program).filePath(QString::fromLatin1(PortableMarkerName))).isFile();
    return dataFoldersFor(program, portable,
                          QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString oldRunsFolder()
{
    const QString roaming = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The caller has to test for this empty result before moveRuns, because QDir takes an empty
    // path as the current folder.
    if (roaming == QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        return {};
    return QDir(roaming).filePath(QString::fromLatin1(RunsFolderName));
}

// One file that cannot be moved does not stop the others, and a later call tries again whatever
// stayed behind.
QStringList moveRuns(const QString& from, const QString& to)
{
    QStringList failed;
    QDir source(from);
    if (!source.exists())
        return failed;
    if (!QDir().mkpath(to))
        return {
            QStringLiteral("\"%1\": the folder cannot be made").arg(QDir::toNativeSeparators(to))};
    const QDir target(to);
    // Hidden and system entries are left out unless asked for; one missed here would keep the
    // folder from being removed without being reported. Subfolders are not moved.
    for (const QFileInfo& file : source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString into = target.filePath(file.fileName());
        // Tested first so that a taken name gets its own reason and both files stay as they are.
        if (QFileInfo::exists(into)) {
            failed << QStringLiteral("\"%1\": \"%2\" exists already")
                          .arg(QDir::toNativeSeparators(file.filePath()),
                               QDir::toNativeSeparators(into));
            continue;
        }
        QFile moved(file.filePath());
        // A rename, or a copy and removal where the two folders are on different drives.
        if (!moved.rename(into))
            failed << QStringLiteral("\"%1\": %2")
                          .arg(QDir::toNativeSeparators(file.filePath()), moved.errorString());
    }
    const QString parent = QFileInfo(from).absolutePath();
    // rmdir takes only an empty folder, so anything left inside keeps it, and the parent is tried
    // only once it is gone. The path from has to be absolute: a relative one would be looked up
    // inside source.
    if (source.rmdir(from))
        QDir().rmdir(parent);
    return failed;
}
