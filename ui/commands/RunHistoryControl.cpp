#include "ui/commands/RunHistoryControl.h"

#include "core/UserError.h"
#include "storage/RunHistorySettings.h"
#include "storage/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>

RunHistoryControl::RunHistoryControl(QMenu* menu, const SettingsStore& settings,
                                     std::function<void(const QString&)> openRun,
                                     std::function<void(const QString&)> reportError,
                                     std::function<void()> turnedOn, QString folder)
    : m_menu(menu),
      m_settings(settings),
      m_openRun(std::move(openRun)),
      m_reportError(std::move(reportError)),
      m_turnedOn(std::move(turnedOn)),
      m_history(std::move(folder)),
      m_listing(m_history.folder(), [this](const RunScan& scan) {
          // On the listing's thread: the menu belongs to the UI thread.
          QMetaObject::invokeMethod(
              this, [this, scan] { take(scan); }, Qt::QueuedConnection);
      })
{
    m_history.setInUse([this] {
        QStringList used = m_held;
        if (m_inUse)
            used << m_inUse();
        return used;
    });
    m_keepItem = new QAction(QString::fromLatin1(KeepRunsText), this);
    m_keepItem->setObjectName(QStringLiteral("KeepRuns1"));
    m_keepItem->setCheckable(true);
    m_keepItem->setChecked(m_keeping);
    connect(m_keepItem, &QAction::triggered, this, [this](bool on) {
        if (!on && m_confirmOff && !m_confirmOff()) {
            m_keepItem->setChecked(true);
            return;
        }
        try {
            setKeeping(on);
        } catch (const std::exception& error) {
            m_reportError(QString::fromStdString(error.what()));
        }
    });
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        fillMenu();
        refresh();
    });
    fillMenu();
    refresh();
}

void RunHistoryControl::loadSettings()
{
    const RunHistorySettingsRead read = readRunHistorySettings(m_settings);
    m_keeping = read.settings.enabled;
    m_keepItem->setChecked(m_keeping);
    m_history.setBound(read.settings.bound);
    // Keeping is on until the settings are read, so a run may already be going when they turn it
    // off.
    if (!m_keeping)
        finish();
    if (!read.problems.isEmpty())
        m_reportError(read.problems.join(u'\n'));
}

void RunHistoryControl::start(const QString& port, std::uint8_t sensorPos)
{
    finish();
    if (!m_keeping || m_stopped)
        return;
    const unsigned id = ++m_runId;
    try {
        m_history.start(port, sensorPos, [this, id](const QString& message) {
            // On the writer thread: the box belongs to the UI thread.
            QMetaObject::invokeMethod(
                this,
                [this, id, message] {
                    if (id == m_runId && !m_stopped)
                        stop(message);
                },
                Qt::QueuedConnection);
        });
    } catch (const UserError& error) {
        stop(QString::fromStdString(error.what()));
    }
    refresh();
}

void RunHistoryControl::finish()
{
    if (!m_history.recording())
        return;
    try {
        m_history.finish();
    } catch (const UserError& error) {
        // The capture is whole; only its sidecar's end is missing, which the listing mends.
        if (!m_stopped)
            stop(QString::fromStdString(error.what()));
    }
    refresh();
}

void RunHistoryControl::stop(const QString& reason)
{
    // Set before the message: events may be handled while the error box is open, and start or a
    // queued failure must then find the history stopped.
    m_stopped = true;
    try {
        m_history.finish();
    } catch (const UserError&) {
        // Already stopping for a failure: one message says it.
    }
    m_reportError(QString::fromLatin1(HistoryStoppedText).arg(reason));
}

void RunHistoryControl::setKeeping(bool keeping)
{
    // Turning the history on starts no run here; that is left to the callback, which is skipped
    // while a run is going so that the run is not disturbed.
    m_keeping = keeping;
    if (!keeping)
        finish();
    else if (m_turnedOn && !m_history.recording())
        m_turnedOn();
}

MoreSettings RunHistoryControl::stored() const
{
    return runHistoryStored(m_keeping);
}

void RunHistoryControl::annotate(const QString& capturePath, const QString& notes, bool keep)
{
    try {
        m_history.annotate(capturePath, notes, keep);
    } catch (const UserError& error) {
        m_reportError(QString::fromStdString(error.what()));
    }
    refresh();
}

void RunHistoryControl::remove(const QString& capturePath)
{
    try {
        m_history.remove(capturePath);
    } catch (const UserError& error) {
        m_reportError(QString::fromStdString(error.what()));
    }
    refresh();
}

void RunHistoryControl::take(const RunScan& scan)
{
    m_listed = scan.runs;
    m_haveListing = true;
    QStringList unnamed;
    if (!scan.problem.isEmpty() && !m_named.contains(scan.problem)) {
        m_named.insert(scan.problem);
        unnamed << scan.problem;
    }
    for (const RunInfo& run : m_listed) {
        if (run.state == RunState::Damaged && !m_named.contains(run.capturePath)) {
            m_named.insert(run.capturePath);
            unnamed << run.damage;
        }
    }
    fillMenu();
    if (m_onListed)
        m_onListed();
    if (!unnamed.isEmpty())
        m_reportError(unnamed.join(u'\n'));
}

void RunHistoryControl::fillMenu()
{
    m_menu->clear();
    const QString current = m_history.currentPath();
    if (!m_haveListing) {
        m_menu->addAction(QString::fromLatin1(ListingRunsText))->setEnabled(false);
    } else if (m_listed.empty()) {
        m_menu->addAction(QString::fromLatin1(NoRunsText))->setEnabled(false);
    }
    for (std::size_t i = 0; i < m_listed.size() && i < std::size_t(RecentRunsShown); ++i) {
        RunInfo run = m_listed[i];
        const bool recording = run.capturePath == current;
        if (recording)
            run.frames = m_history.framesSoFar();
        QString text = run.menuText();
        if (recording || run.state == RunState::Live)
            text += QString::fromLatin1(RecordingRunMark);
        else if (run.state == RunState::Unmended)
            text += run.readPercent < 0
                        ? QString::fromLatin1(ReadingRunMark)
                        : QString::fromLatin1(ReadingRunPercentMark).arg(run.readPercent);
        else if (run.state == RunState::Damaged)
            text += QString::fromLatin1(DamagedRunMark);
        // A "&" in nothing shown here is meant as a mnemonic.
        QAction* item = m_menu->addAction(text.replace(u'&', QStringLiteral("&&")));
        item->setData(run.capturePath);
        // The run being recorded is the measurement on screen already.
        item->setEnabled(!recording);
        connect(item, &QAction::triggered, this,
                [this, path = run.capturePath] { m_openRun(path); });
    }
    m_menu->addSeparator();
    m_menu->addAction(m_keepItem);
}
