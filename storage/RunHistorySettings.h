// The run history's settings beside the port and the sensor position: whether it is kept, and
// its bound.
#pragma once

#include "storage/RunFolder.h"
#include "storage/SettingsStore.h"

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

// "History" as it is saved beside the port and the position ("1" or "0"); the bound is the
// user's to write, in the store itself.
MoreSettings runHistoryStored(bool enabled);
