// Where the program keeps the user's settings and run history: where the system keeps a user's
// (the registry on Windows, ~/.config here; the local, not roaming, application data folder),
// or, for a portable copy (a file named "portable" beside the program), in the program's own
// folder: the settings as an INI file and the runs in a folder beside it, nothing elsewhere.
#pragma once

#include <QString>
#include <QStringList>

struct DataFolders {
    QString settingsFile;  // an INI file; empty for the system's own store
    QString runsFolder;
};

// The marker of a portable copy, beside the program.
constexpr const char* PortableMarkerName = "portable";

// The rule: programFolder holds the program, portable tells whether the marker is there,
// localData is the user's local application data folder (%LOCALAPPDATA%\Torvidane).
DataFolders dataFoldersFor(const QString& programFolder, bool portable, const QString& localData);

// The folders of this process (the application object must exist).
DataFolders dataFolders();

// The run history's folder of earlier versions on Windows (%APPDATA%\Torvidane\runs, the
// roaming profile), empty where it is the same as today's.
QString oldRunsFolder();

// Moves every file of the folder from into the folder to (made when missing), leaving those
// whose name is taken there, then removes from and its parent when they are empty. The files
// that could not be moved, each with the reason; nothing when from does not exist.
QStringList moveRuns(const QString& from, const QString& to);
