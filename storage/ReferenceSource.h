// Where a reference comes from and how it is loaded: an export read as its curve, or a capture
// (a kept run or a bare .bin) decoded through the capture replay and turned into the run's
// mean advance per bin. What the legend and the report say of it.
#pragma once

#include "core/ReferenceCurve.h"
#include "storage/CaptureFile.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

struct ReferenceOrigin {
    QString path;
    bool run = false;     // a capture, compared by its means; else an export
    QDateTime measured;   // a kept run's start; a bare capture's or an export's last change
    qint64 seconds = -1;  // a kept run's duration; -1 when not known
    QString notes;        // a kept run's notes
};

struct LoadedReference {
    ReferenceCurve curve;
    ReferenceOrigin origin;
};

// Whether path names a capture (by its extension, as the dialogs and the runs folder name them).
bool isCapturePath(const QString& path);

// Reads the reference at path: an export strictly (readReferenceFile), a capture decoded at
// sensorPos. Nothing when progress cancelled the decoding. Throws UserError naming the file and
// what is wrong, for a capture also when it holds no frame in 1000 to 20000 rpm.
std::optional<LoadedReference> loadReference(const QString& path, std::uint8_t sensorPos,
                                             const CaptureProgress& progress = {});

// When the capture at path was measured: a kept run's start and duration from its sidecar (a
// run still recording lasts until now), a bare capture's last change with no duration.
struct MeasuredTime {
    QDateTime start;
    qint64 seconds = -1;  // -1 when not known
};
MeasuredTime measuredTimeOf(const QString& capturePath);

// "2026-11-02 14:03:22", local time, to the second; empty when not known.
QString secondsText(const QDateTime& time);
// "2026-11-02 14:03:22 (12:34)"; without the duration when it is not known.
QString measuredText(const MeasuredTime& time);

// The legend's name of the reference: a run by its start to the second and its notes' first
// line ("run 2026-11-02 14:03:22, new stator"); an export by its file name.
QString referenceLegend(const ReferenceOrigin& origin);

// The report's heading: the file name and what it is with its date ("run-1.bin, run of
// 2026-11-02 14:03:22 (12:34)", "maker.txt, export of 2026-10-01 09:00:00").
QString referenceHeading(const ReferenceOrigin& origin);
