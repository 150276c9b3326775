// The run history: every live measurement recorded by itself, raw bytes as received, into the
// runs folder, one capture and sidecar per measurement, the folder kept within its bound.
#pragma once

#include "storage/CaptureWriter.h"
#include "storage/RunFolder.h"
#include "storage/RunLock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>

class RunHistory {
public:
    // Called when the history has stopped because its capture or sidecar cannot be written;
    // on the writer thread or the UI thread. It must return at once.
    using Failed = std::function<void(const QString& message)>;

    explicit RunHistory(QString folder = defaultRunsFolder(), RunBound bound = {});
    ~RunHistory();  // finishes a run still recorded
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    const QString& folder() const { return m_folder; }
    const RunBound& bound() const { return m_bound; }
    void setBound(const RunBound& bound) { m_bound = bound; }

    // UI thread: the runs in use beside the one being recorded (open in the window, the
    // reference, being exported). start() leaves them to a later start, however short or old.
    void setInUse(std::function<QStringList()> inUse) { m_inUse = std::move(inUse); }

    // UI thread. Finishes the run being recorded, then starts a new one from port at sensorPos:
    // its capture is created and locked; its sidecar is written and the oldest runs beyond the
    // bound removed, none in use, by the writer's thread before it writes any byte
    // (waitUntilMade). Throws UserError naming the file and the reason when the folder or the
    // capture cannot be made; a sidecar that cannot be written stops the run through failed,
    // as a failed write does.
    void start(const QString& port, std::uint8_t sensorPos, Failed failed);
    // UI thread: returns once the run being recorded has its sidecar and the runs beyond the
    // bound are gone (at once when no run is recorded).
    void waitUntilMade() { m_writer.waitUntilReady(); }

    // UI thread. Stops taking bytes and writes the sidecar's end, frames and speeds as the
    // writer counted them (nothing is read back, so it takes as long after hours as after
    // seconds), then lets go of the run's lock; a run without frames is removed. Does nothing
    // when no run is recorded. Throws UserError when the sidecar cannot be written.
    void finish();

    // UI thread. The run's notes and keep mark, also of the run being recorded (kept with it
    // until it ends). Throws UserError as annotateRun does.
    void annotate(const QString& capturePath, const QString& notes, bool keep);
    // UI thread. Removes a run; never the one being recorded, here or by another instance.
    // Throws UserError naming it and why when it is.
    void remove(const QString& capturePath);

    // Any thread (the reader's): the bytes as received, while a run is recorded.
    void append(std::span<const std::uint8_t> bytes) { m_writer.append(bytes); }

    // UI thread.
    bool recording() const { return m_writer.recording(); }
    // The capture of the run being recorded; empty when none.
    QString currentPath() const { return recording() ? m_run.capturePath : QString(); }
    // Any thread: the frames the run being recorded holds so far on disk.
    std::uint64_t framesSoFar() const { return m_writer.framesSoFar(); }

private:
    QString m_folder;
    RunBound m_bound;
    std::function<QStringList()> m_inUse;  // UI thread
    RunInfo m_run;                         // the run being recorded; UI thread
    // The reader thread appends to it.
    CaptureWriter m_writer;
    // Held on the capture from start() until finish(); UI thread.
    RunLock m_lock;
};
