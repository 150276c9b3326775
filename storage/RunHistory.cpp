#include "storage/RunHistory.h"

#include "core/UserError.h"
#include "storage/ArrivalFile.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QFileInfo>

RunHistory::RunHistory(QString folder, RunBound bound) : m_folder(std::move(folder)), m_bound(bound)
{
}

RunHistory::~RunHistory()
{
    try {
        finish();
    } catch (const UserError&) {
        // Ending: the capture is whole, and the listing mends the sidecar.
    }
}

void RunHistory::start(const QString& port, std::uint8_t sensorPos, Failed failed)
{
    finish();
    if (!QDir().mkpath(m_folder))
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(QDir::toNativeSeparators(m_folder),
                                 QStringLiteral("The folder cannot be made."))
                            .toStdString());
    RunInfo run;
    run.start = QDateTime::currentDateTime();
    run.capturePath = QFileInfo(newRunPath(m_folder, run.start)).absoluteFilePath();
    run.port = port;
    run.sensorPos = sensorPos;
    // Bytes are taken from before the capture appears: whatever the port delivers once it is
    // there is in it, though the writer opens it only after the lock and the sidecar.
    m_writer.hold();
    // Locked before anything is in it, so that no other instance ever takes it for a run that
    // was cut off; then the sidecar, so that no byte is in the capture without one.
    if (!m_lock.take(run.capturePath, true)) {
        m_writer.drop();
        throw UserError(QString::fromLatin1(CannotCreateFileText)
                            .arg(QDir::toNativeSeparators(run.capturePath), m_lock.reason())
                            .toStdString());
    }
    QStringList keep{run.capturePath};
    if (m_inUse)
        keep << m_inUse();
    try {
        // The sidecar and the bound are the writer's first work, on its own thread and before
        // any byte reaches the capture: handing the sidecar to the disk (a millisecond, far
        // longer while the disk is busy) and reading every run's sidecar for the bound keep no
        // port waiting as it opens. What the port delivers meanwhile is held from the hold().
        m_writer.start(run.capturePath, std::move(failed), arrivalIndexPathOf(run.capturePath),
                       [run, keep, folder = m_folder, bound = m_bound] {
                           writeSidecar(run);
                           pruneRuns(folder, bound, keep);
                       });
    } catch (const UserError&) {
        m_writer.drop();
        removeRun(run.capturePath);
        m_lock.release();
        throw;
    }
    m_run = run;
}

void RunHistory::finish()
{
    if (!m_writer.recording())
        return;
    m_writer.stop();
    RunInfo run = std::exchange(m_run, RunInfo());
    const CaptureSummary written = m_writer.written();
    // Let go only once the sidecar is whole (or the run gone), whatever happens here.
    struct Release {
        RunLock& lock;
        ~Release() { lock.release(); }
    } release{m_lock};
    if (written.frames == 0) {
        removeRun(run.capturePath);
        return;
    }
    run.end = QDateTime::currentDateTime();
    run.bytes = QFileInfo(run.capturePath).size();
    run.frames = written.frames;
    run.minRpm = written.minRpm;
    run.maxRpm = written.maxRpm;
    writeSidecar(run);
}

void RunHistory::annotate(const QString& capturePath, const QString& notes, bool keep)
{
    if (recording() && QFileInfo(capturePath).absoluteFilePath() == m_run.capturePath) {
        // After the writer's own first sidecar, never overwritten by it.
        waitUntilMade();
        RunInfo run = m_run;
        run.notes = notes.left(RunNotesLimit);
        run.keep = keep;
        writeSidecar(run);
        m_run = run;
        return;
    }
    annotateRun(capturePath, notes, keep);
}

void RunHistory::remove(const QString& capturePath)
{
    const bool ours = recording() && QFileInfo(capturePath).absoluteFilePath() == m_run.capturePath;
    if (ours || runLocked(capturePath))
        throw UserError(QString::fromLatin1(CannotWriteFileText)
                            .arg(QDir::toNativeSeparators(capturePath),
                                 QStringLiteral("The run is being recorded."))
                            .toStdString());
    removeRun(capturePath);
}
