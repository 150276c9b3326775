#include "storage/RunHistory.h"

#include "core/UserError.h"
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
    // The sidecar first: a capture without one is still listed, but never the other way round.
    writeSidecar(run);
    try {
        m_writer.start(run.capturePath, std::move(failed));
    } catch (const UserError&) {
        removeRun(run.capturePath);
        throw;
    }
    m_run = run;
    pruneRuns(m_folder, m_bound, m_run.capturePath);
}

void RunHistory::finish()
{
    if (!m_writer.recording())
        return;
    m_writer.stop();
    RunInfo run = std::exchange(m_run, RunInfo());
    const qint64 bytes = QFileInfo(run.capturePath).size();
    if (bytes <= 0) {
        removeRun(run.capturePath);
        return;
    }
    run.end = QDateTime::currentDateTime();
    run.bytes = bytes;
    try {
        const CaptureSummary summary = summarizeCapture(run.capturePath);
        run.frames = summary.frames;
        run.minRpm = summary.minRpm;
        run.maxRpm = summary.maxRpm;
    } catch (const UserError&) {
        // The capture cannot be read back now: its sidecar says so by its zero frames.
    }
    writeSidecar(run);
}
