// The folder each kind of file was chosen in last, kept in the settings so that every file
// dialog opens where that kind of file was left, in this run and the next.
#pragma once

#include "storage/SettingsStore.h"

#include <QString>

#include <array>
#include <cstddef>

enum class FileKind {
    TextTable,
    XmlTable,
    Recording,
    Statistics,
    Capture,
    Reference,
    Report,
    Chart
};
constexpr std::size_t FileKindCount = 8;

// The settings value the kind's folder is kept in ("TextFolder", ...).
const char* folderValueName(FileKind kind);

class DialogFolders {
public:
    // Takes the folders stored. A value that does not read (not a text, too long) counts as
    // none stored; nothing is reported and nothing throws: a lost folder costs a click.
    void load(const SettingsStore& store);

    // The folder the kind's dialog opens in: the one chosen or stored last while it is still a
    // folder that can be listed, else defaultFolder(). A folder gone, a file in its place or a
    // value that is no absolute path falls back quietly.
    QString folder(FileKind kind) const;

    // The file chosen in the kind's dialog: its folder is the kind's from now on.
    void remember(FileKind kind, const QString& chosenFile);

    // The folders chosen in this run, to be saved with the other settings. Empty when no dialog
    // was used, so that the store is then left as it was; folders stored and not replaced stay
    // stored.
    MoreSettings stored() const;

    // The user's documents folder, or the home folder when there is none.
    static QString defaultFolder();

    // Whether path is an absolute path of a folder that can be listed.
    static bool usable(const QString& path);

private:
    std::array<QString, FileKindCount> m_folders;
    std::array<bool, FileKindCount> m_chosen{};
};
