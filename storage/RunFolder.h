// The runs folder of the run history: each run a raw capture with a small sidecar beside it
// (when it started and ended, from which port, at which sensor position, how many frames over
// which speeds), the listing of the runs kept, and the bound that removes the oldest.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// The newest runs kept, by count and by bytes on disk, whichever bound is reached first.
struct RunBound {
    int runs = 200;
    qint64 bytes = qint64{2} << 30;  // 2 GiB
};

struct RunInfo {
    QString capturePath;  // the run's raw capture
    QDateTime start;
    QDateTime end;  // invalid while the run is being recorded
    QString port;
    int sensorPos = -1;  // -1 when unknown
    std::uint64_t frames = 0;
    int minRpm = 0;  // the speeds of the lowest and highest bins filed; 0 without frames
    int maxRpm = 0;
    qint64 bytes = 0;  // the capture's size

    bool ended() const { return end.isValid(); }
    // "2026-12-20 15:20, 12:34, 3421 frames, 1000-8500 rpm", in local time.
    QString menuText() const;
};

// What decoding a capture finds: the frames and the speeds they fall in.
struct CaptureSummary {
    std::uint64_t frames = 0;
    int minRpm = 0;
    int maxRpm = 0;
};

// The user's own (DataFolders): AppLocalDataLocation + "/runs", or beside a portable program.
QString defaultRunsFolder();

// The sidecar beside a run's capture ("run-....bin" -> "run-....json").
QString sidecarPathOf(const QString& capturePath);

// A fresh capture name in folder for a run starting at start: "run-20261220-152001-123.bin",
// in UTC so that the names sort as the runs began; a name taken gets "-2", "-3", ...
QString newRunPath(const QString& folder, const QDateTime& start);

// Writes the run's sidecar whole (JSON, UTF-8). Throws UserError naming it and the reason.
void writeSidecar(const RunInfo& run);

// Frames and speeds of the capture at path, decoded as the window would. Throws UserError when
// it cannot be read; a capture without frames gives zeros.
CaptureSummary summarizeCapture(const QString& path);

// The runs in folder, newest first. A run whose sidecar says it never ended (the program was
// killed, the power cut) is summarised from its capture, ended at the capture's last change,
// and its sidecar mended; a sidecar that does not read gives what the capture's name and file
// tell. current, when given, is the run being recorded: listed as it is, never mended.
std::vector<RunInfo> listRuns(const QString& folder, const QString& current = {});

// Removes the oldest runs (capture and sidecar) until what remains lies within bound; the run
// at keep stays whatever it costs. Returns how many were removed.
int pruneRuns(const QString& folder, const RunBound& bound, const QString& keep = {});

// Removes a run's capture and sidecar.
void removeRun(const QString& capturePath);
