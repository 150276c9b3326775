// The folder each kind of file was chosen in last.
#include "storage/DialogFolders.h"

#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace {

constexpr const char* ValueNames[FileKindCount] = {
    TextFolderValueName,   XmlFolderValueName,     RecordingFolderValueName,
    StatsFolderValueName,  CaptureFolderValueName, ReferenceFolderValueName,
    ReportFolderValueName, ChartFolderValueName,
};
static_assert(ValueNames[FileKindCount - 1] != nullptr, "a value name for every kind");

std::size_t indexOf(FileKind kind)
{
    return static_cast<std::size_t>(kind);
}

}  // namespace

const char* folderValueName(FileKind kind)
{
    return ValueNames[indexOf(kind)];
}

void DialogFolders::load(const SettingsStore& store)
{
    for (std::size_t i = 0; i < FileKindCount; ++i) {
        if (m_chosen[i])
            continue;
        try {
            m_folders[i] = store.readText(ValueNames[i]);
        } catch (const std::exception&) {
            m_folders[i].clear();
        }
    }
}

bool DialogFolders::usable(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return false;
#ifdef Q_OS_UNIX
    // Listing a folder and opening the files in it takes the search right as well.
    if (!info.isExecutable())
        return false;
#endif
    return true;
}

QString DialogFolders::defaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return usable(documents) ? documents : QDir::homePath();
}

QString DialogFolders::folder(FileKind kind) const
{
    const QString& kept = m_folders[indexOf(kind)];
    return usable(kept) ? QDir::cleanPath(kept) : defaultFolder();
}

void DialogFolders::remember(FileKind kind, const QString& chosenFile)
{
    // Neither Qt's file dialog nor the system's can open a folder whose name is not UTF-8 (they
    // decode it lossily), so the kind keeps the folder it had.
    if (chosenFile.isEmpty() || holdsRawBytes(chosenFile))
        return;
    const std::size_t i = indexOf(kind);
    m_folders[i] = QFileInfo(chosenFile).absolutePath();
    m_chosen[i] = true;
}

MoreSettings DialogFolders::stored() const
{
    MoreSettings values;
    for (std::size_t i = 0; i < FileKindCount; ++i) {
        if (m_chosen[i])
            values.emplace_back(ValueNames[i], m_folders[i]);
    }
    return values;
}
