// The reference file and the tolerance as the per-user settings keep them, beside the port and
// the sensor position.
#pragma once

#include "core/BinCoverage.h"
#include "storage/SettingsStore.h"

#include <QString>

// The stored reference file name; empty when none is stored.
QString readReferenceName(const SettingsStore& store);

// The stored tolerance, DefaultTolerance when none is stored. Throws UserError (the stored
// text, and that DefaultTolerance is used) for a text that is not a number of degrees from 0 to 10
// in whole degrees or tenths ("1", "1.5").
double readTolerance(const SettingsStore& store);

// The text a tolerance is stored as, and back; toleranceFromText throws as readTolerance.
QString toleranceText(double tolerance);
double toleranceFromText(const QString& text);

// The frames a bin needs to count, DefaultBinFrames when none is stored. Throws UserError (the
// stored text, and that DefaultBinFrames is used) for a text that is not 1 to 10000.
int readBinFrames(const SettingsStore& store);

// "Reference", "Tolerance" and "BinFrames" as the store keeps them, for SaveSettings to write
// with the rest.
MoreSettings statsSettings(const QString& reference, double tolerance,
                           int binFrames = DefaultBinFrames);

// Writes "Reference" and then "Tolerance".
void writeStatsSettings(const SettingsStore& store, const QString& reference, double tolerance);
