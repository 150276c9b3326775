/*
 * Decodes a capture file into a table and trace separate from what is shown, then remembers the
 * one the window shows. decode() reads only the owner, for its progress box, so a cancelled or
 * failed opening leaves the last capture in place; show() is the step that replaces it.
 */
#include "ui/commands/CaptureView.h"

#include "core/CaptureReplay.h"
#include "core/ProcessState.h"
#include "storage/CaptureFile.h"
#include "storage/SystemPath.h"
#include "ui/commands/RecordingControl.h"
#include "ui/widgets/WorkProgress.h"

#include <QFileInfo>
#include <QProgressDialog>

CaptureView::CaptureView(QWidget* owner)
    : m_owner(owner),
      m_dialog(owner, QString::fromLatin1(CaptureFilter), QStringLiteral("Open capture"))
{
}

bool withCaptureProgress(QWidget* owner, const QString& path,
                         const std::function<bool(const CaptureProgress&)>& work)
{
    const auto progress =
        makeProgressBox(owner, QStringLiteral("Opening %1 ...").arg(readableFileName(path)));
    progress->setMinimumDuration(ProgressDelayMs);
    progress->setValue(0);
    return work([&](qint64 done, qint64 total) {
        // Multiplied before dividing, as whole-number division first would stay at 0 until the
        // end: 50 of 200 gives a quarter of ProgressSteps. A total of 0 leaves the bar where it
        // is.
        if (total > 0)
            progress->setValue(static_cast<int>(done * ProgressSteps / total));
        // Asked to end, the program stops reading at once, as if the user cancelled.
        return !progress->wasCanceled() && !EndRequested.load();
    });
}

std::optional<DecodedCapture> CaptureView::decode(const QString& path, std::uint8_t sensorPos)
{
    DecodedCapture decoded;
    decoded.table = std::make_unique<AdvanceTable>();
    CaptureReplay replay(*decoded.table, sensorPos);
    replay.traceInto(decoded.trace);
    const bool complete = withCaptureProgress(m_owner, path, [&](const CaptureProgress& progress) {
        return replayCaptureFile(path, replay, progress);
    });
    if (!complete)
        return std::nullopt;
    decoded.frames = replay.frames();
    decoded.counters = replay.counters();
    return decoded;
}

// Copies the counters and the trace but not the table, which stays with the caller in decoded.
void CaptureView::show(const QString& path, const DecodedCapture& decoded, std::uint8_t sensorPos)
{
    m_shown = true;
    m_path = path;
    m_counters = decoded.counters;
    m_trace = decoded.trace;
    m_sensorPos = sensorPos;
}

QString CaptureView::panelText() const
{
    return QString::fromLatin1(CapturePanelText).arg(readableFileName(m_path)).arg(frames());
}
