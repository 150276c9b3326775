#include "ui/commands/RecordingControl.h"

#include "core/UserError.h"
#include "storage/FileName.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMetaObject>
#include <QWidget>

RecordingControl::RecordingControl(QWidget* window, QAction* recordItem, QAction* stopItem,
                                   std::function<bool()> hasStream,
                                   std::function<void(const QString&)> reportError)
    : m_window(window),
      m_recordItem(recordItem),
      m_stopItem(stopItem),
      m_hasStream(std::move(hasStream)),
      m_reportError(std::move(reportError)),
      m_dialog(window, QString::fromLatin1(CaptureFilter), QStringLiteral("Record raw stream"))
{
    m_recordItem->setCheckable(true);
    // Well inside the second the port's watcher takes between two looks for a lost device, so
    // a replug within that second is still seen as a loss.
    m_lostCheck.setInterval(200);
    connect(&m_lostCheck, &QTimer::timeout, this, &RecordingControl::lookForLostStream);
    showState();
}

void RecordingControl::record()
{
    // Triggering the item toggles its check mark; the mark follows the recording, not clicks.
    showState();
    if (!m_hasStream())
        throw UserError("No port is open: there is no stream to record.");
    if (!m_dialog.Execute())
        return;
    stop();
    const unsigned id = ++m_recordingId;
    m_writer.start(forceExtension(m_dialog.FileName(), QString::fromLatin1(CaptureExtension)),
                   [this, id](const QString& message) {
                       // On the writer thread: the box belongs to the UI thread.
                       QMetaObject::invokeMethod(
                           this, [this, id, message] { writingFailed(id, message); },
                           Qt::QueuedConnection);
                   });
    m_lostCheck.start();
    showState();
}

void RecordingControl::stop()
{
    m_lostCheck.stop();
    m_writer.stop();
    showState();
}

void RecordingControl::lookForLostStream()
{
    if (!m_writer.recording() || !m_streamLost || !m_streamLost())
        return;
    stop();
    m_reportError(QStringLiteral("Recording stopped: the port's device has gone. What was "
                                 "recorded until then is in \"%1\"; once the device is back, a "
                                 "new recording can be started.")
                      .arg(QDir::toNativeSeparators(readablePath(m_writer.path()))));
}

void RecordingControl::writingFailed(unsigned recordingId, const QString& message)
{
    // A newer recording is not ended by an older one's failure; the failure is still shown.
    if (recordingId == m_recordingId)
        stop();
    m_reportError(QStringLiteral("Recording stopped. ") + message);
}

void RecordingControl::showState()
{
    const bool on = m_writer.recording();
    m_recordItem->setChecked(on);
    m_stopItem->setEnabled(on);
    // One key starts and stops: it sits on the item it would trigger, so the menu shows it
    // there, and never on both (Qt would take it for neither).
    const QKeySequence keys(QString::fromLatin1(RecordKeys));
    m_recordItem->setShortcut(on ? QKeySequence() : keys);
    m_stopItem->setShortcut(on ? keys : QKeySequence());
    const QString mark = QString::fromLatin1(RecordingMark);
    QString title = m_window->windowTitle();
    if (title.endsWith(mark))
        title.chop(mark.size());
    m_window->setWindowTitle(on ? title + mark : title);
}
