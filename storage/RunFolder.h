// The runs folder of the run history: each run a raw capture with a small sidecar beside it
// (when it started and ended, from which port, at which sensor position, how many frames over
// which speeds), the listing of the runs kept, and the bound that removes the oldest.
#pragma once

#include "core/FramesCsv.h"
#include "storage/CaptureFile.h"
#include "storage/CaptureSummary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

// The newest runs kept, by count and by bytes on disk, whichever bound is reached first.
struct RunBound {
    int runs = 200;
    qint64 bytes = qint64{2} << 30;  // 2 GiB
};

// A run counts against the bound once it holds a second of frames at the line's pace; a shorter
// one (a port opened and closed, three quick File > New) is removed when the next run starts.
constexpr std::uint64_t FramesOfASecond = std::uint64_t(1.0 / LineSecondsPerFrame) + 1;

// What the listing knows of a run.
enum class RunState {
    Sound,     // its sidecar read and within its bounds
    Live,      // being written, by this program or another instance: locked by its writer
    Unmended,  // without a sidecar or its end (the program was killed), or with no frames:
               // its capture is still to be read
    Damaged,   // a file of it cannot be read, or its sidecar holds what cannot be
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
    RunState state = RunState::Sound;
    // Damaged: which of its files cannot be read, and why ("The run \"...\" cannot be read: ").
    QString damage;
    // Unmended: how much of its capture has been read, in percent, while that goes on; else -1.
    int readPercent = -1;
    // The user's: what the run was (engine, customer, what was changed), and whether it is kept
    // whatever the bound.
    QString notes;
    bool keep = false;

    bool ended() const { return end.isValid(); }
    // Long enough to count against the bound (or not known to be shorter).
    bool counted() const { return !ended() || frames >= FramesOfASecond; }
    // "12:34", "3:00:05", or "now" while it is recorded.
    QString durationText() const;
    // "2026-12-20 15:20:01, 12:34, /dev/ttyUSB0, 3421 frames, 1000-8500 rpm, the notes' first
    // line", in local time.
    QString menuText() const;
    // The notes' first line, cut short with "..." beyond length characters.
    QString notesLine(int length = 40) const;
};

// The runs a folder holds, as its sidecars tell, and what is wrong with the folder itself.
struct RunScan {
    std::vector<RunInfo> runs;  // newest first
    QString problem;            // the folder is there but not a folder: named, and why
};

// The user's own (DataFolders): AppLocalDataLocation + "/runs", or beside a portable program.
QString defaultRunsFolder();

// The sidecar beside a run's capture ("run-....bin" -> "run-....json").
QString sidecarPathOf(const QString& capturePath);

// A fresh capture name in folder for a run starting at start: "run-20261220-152001-123.bin",
// in UTC so that the names sort as the runs began; a name taken gets "-2", "-3", ...
QString newRunPath(const QString& folder, const QDateTime& start);

// What the sidecar beside the capture at capturePath holds, into run; false when there is none
// or it does not read as one.
bool readRunSidecar(const QString& capturePath, RunInfo& run);

// Writes the run's sidecar whole (JSON, UTF-8). Throws UserError naming it and the reason.
void writeSidecar(const RunInfo& run);

// Frames and speeds of the capture at path, decoded as the window would. Throws UserError when
// it cannot be read; a capture without frames gives zeros. False from progress cancels it (and
// gives what was read so far).
CaptureSummary summarizeCapture(const QString& path, const CaptureProgress& progress = {});

// The runs in folder, newest first, from their sidecars alone: no capture is read, so it takes
// as long for a 20 GB run as for an empty one. Every file is opened only as a regular file; a
// run whose files cannot be read, or whose sidecar holds figures beyond their bounds, is
// Damaged and says why. A run without an end is Live while its writer holds its lock, else
// Unmended. stop, when given and true, ends the scan early.
RunScan scanRuns(const QString& folder, const std::function<bool()>& stop = {});

enum class MendResult { Mended, Removed, Live, Cancelled };

// Reads the capture of a run the scan found Unmended (or Damaged by its sidecar) and takes its
// figures, ended at the capture's last change. The mended sidecar is saved (so that this is
// done once), except over a damaged one, which stays for the user to see; a run without
// frames is removed. The run's lock is held meanwhile: Live, and nothing done, when its writer
// holds it. Cancelled when progress returns false.
MendResult mendRun(RunInfo& run, const CaptureProgress& progress = {});

// scanRuns and mendRun on every run that needs it, at once: for tools and tests. current, when
// given, is the run being recorded, listed as Live.
std::vector<RunInfo> listRuns(const QString& folder, const QString& current = {});

// Removes the ended runs shorter than a second of frames, then the oldest runs (capture and
// sidecar) until what remains lies within bound; the runs at keep (the one being recorded,
// those in use), every run whose writer holds its lock and every run the user keeps stay
// whatever they cost (the runs kept are not counted). Returns how many were removed.
int pruneRuns(const QString& folder, const RunBound& bound, const QStringList& keep = {});

// Removes a run's capture and sidecar.
void removeRun(const QString& capturePath);

// The most a run's notes hold.
constexpr qsizetype RunNotesLimit = 4096;

// Sets the notes and the keep mark in the sidecar of the run at capturePath, which nobody is
// recording. Throws UserError naming the file and the reason when another instance records it,
// its sidecar does not read, or cannot be written.
void annotateRun(const QString& capturePath, const QString& notes, bool keep);
