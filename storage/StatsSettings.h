// The reference file and the tolerance as the per-user settings keep them, beside the port and
// the sensor position.
#pragma once

#include "storage/SettingsStore.h"

#include <QString>

// The stored reference file name; empty when none is stored.
QString readReferenceName(const SettingsStore& store);

// The stored tolerance, DefaultTolerance when none is stored. Throws UserError (the stored
// text, and that DefaultTolerance is used) for a text that is not a whole number from 0 to 10.
int readTolerance(const SettingsStore& store);

// The text a tolerance is stored as, and back; toleranceFromText throws as readTolerance.
QString toleranceText(int tolerance);
int toleranceFromText(const QString& text);

// "Reference" and "Tolerance" as the store keeps them, for SaveSettings to write with the rest.
MoreSettings statsSettings(const QString& reference, int tolerance);

// Writes "Reference" and then "Tolerance".
void writeStatsSettings(const SettingsStore& store, const QString& reference, int tolerance);
