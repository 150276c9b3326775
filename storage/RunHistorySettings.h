// The run history's settings beside the port and the sensor position: whether it is kept, and
// its bound.
#pragma once

#include "storage/RunFolder.h"

#include <QString>
#include <QStringList>

class SettingsStore;

struct RunHistorySettings {
    bool enabled = true;
    RunBound bound;
};

// What a read found: the settings, every value that did not read replaced by its default, and
// one text per such value naming it, what it holds and the default used.
struct RunHistorySettingsRead {
    RunHistorySettings settings;
    QStringList problems;
};

RunHistorySettingsRead readRunHistorySettings(const SettingsStore& store);

// Writes "History" ("1" or "0"); the bound is the user's to write, in the store itself.
void writeRunHistoryEnabled(const SettingsStore& store, bool enabled);
