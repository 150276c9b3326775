// The run history as the window uses it: a run started whenever the port opens and at File >
// New, finished when the port closes; File > "Recent runs", listing the runs kept (read on the
// listing's own thread, the menu filled from its latest listing) and opening one as a capture,
// with the setting that turns the history off; the one message when the history has to stop,
// and one naming each run that cannot be read.
#pragma once

#include "storage/RunHistory.h"
#include "storage/RunListing.h"
#include "storage/SettingsStore.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>

class QAction;
class QMenu;
class SettingsStore;

constexpr const char* KeepRunsText = "&Keep a run history";
constexpr const char* NoRunsText = "No runs kept yet";
constexpr const char* RecordingRunMark = " (recording)";
constexpr const char* ListingRunsText = "Reading the runs...";
constexpr const char* ReadingRunMark = " (being read)";
constexpr const char* ReadingRunPercentMark = " (being read, %1%)";
constexpr const char* DamagedRunMark = " (damaged)";
constexpr int RecentRunsShown = 30;
constexpr const char* HistoryStoppedText =
    "The run history has stopped: %1\nThe measurement goes on; no further runs are kept until "
    "Torvidane is started again.";

class RunHistoryControl : public QObject {
public:
    // menu is File > Recent runs, filled each time it opens; openRun opens a run's capture;
    // reportError shows an error box on the UI thread; turnedOn is called when the user turns
    // the history on, so that a port open keeps its measurement from then on.
    RunHistoryControl(QMenu* menu, const SettingsStore& settings,
                      std::function<void(const QString&)> openRun,
                      std::function<void(const QString&)> reportError,
                      std::function<void()> turnedOn, QString folder = defaultRunsFolder());

    // Reader thread: every byte the reader receives, before framing.
    void append(std::span<const std::uint8_t> bytes) { m_history.append(bytes); }

    // At first show: whether the history is kept and its bound, from the settings. A value
    // that does not read is reported and its default used.
    void loadSettings();

    // A port has opened, or File > New with a port open: the run before ends and a new one
    // starts. Nothing while the history is off or has stopped.
    void start(const QString& port, std::uint8_t sensorPos);
    // The port closes: the run ends.
    void finish();
    // Returns once the run started last has its sidecar and the runs beyond the bound are gone,
    // which the run's writer does first, on its own thread.
    void waitUntilMade() { m_history.waitUntilMade(); }

    bool keeping() const { return m_keeping; }
    // What is saved beside the port and the position: whether the history is kept.
    MoreSettings stored() const;
    // False once writing failed; until the program starts again.
    bool stopped() const { return m_stopped; }
    QString currentRun() const { return m_history.currentPath(); }
    // The frames the run being recorded holds so far.
    std::uint64_t currentFrames() const { return m_history.framesSoFar(); }
    const QString& folder() const { return m_history.folder(); }
    QAction* keepItem() const { return m_keepItem; }
    // The latest listing, newest first; empty until the first one has come.
    const std::vector<RunInfo>& listed() const { return m_listed; }
    // Any thread: the runs folder is read again, the menu filled anew when that is done.
    void refresh() { m_listing.refresh(); }
    // UI thread: called after every listing that has come (the run browser's rows).
    void setListed(std::function<void()> listed) { m_onListed = std::move(listed); }
    // UI thread: a run's notes and keep mark; a run removed. An error goes to the error box,
    // and the folder is read again either way.
    void annotate(const QString& capturePath, const QString& notes, bool keep);
    void remove(const QString& capturePath);
    // Opens a run's capture, as Recent runs does.
    void open(const QString& capturePath) { m_openRun(capturePath); }
    // UI thread: the runs the window has in use (the capture shown, the reference); these and
    // the runs held are left alone by the bound when a run starts, however short or old.
    void setInUse(std::function<QStringList()> inUse) { m_inUse = std::move(inUse); }
    // UI thread: a run held while something reads it (an export), let go once that is done.
    void hold(const QString& capturePath) { m_held << capturePath; }
    void release(const QString& capturePath) { m_held.removeOne(capturePath); }
    // Asked before the history is turned off; the history stays on unless it answers true.
    void setConfirmTurningOff(std::function<bool()> confirm) { m_confirmOff = std::move(confirm); }

private:
    void fillMenu();
    // UI thread: a listing has come.
    void take(const RunScan& scan);
    void setKeeping(bool keeping);
    void stop(const QString& reason);

    QMenu* m_menu;
    const SettingsStore& m_settings;
    std::function<void(const QString&)> m_openRun;
    std::function<void(const QString&)> m_reportError;
    std::function<void()> m_turnedOn;
    std::function<void()> m_onListed;
    std::function<bool()> m_confirmOff;
    std::function<QStringList()> m_inUse;
    QStringList m_held;  // UI thread; a run held twice is in it twice
    QAction* m_keepItem = nullptr;
    bool m_keeping = true;
    bool m_stopped = false;
    // Counts the runs started, so a failure reported late stops only if it is the run's own.
    unsigned m_runId = 0;
    // The reader thread appends to it; it outlives the reader (the window closes the port
    // before destroying this).
    RunHistory m_history;
    // UI thread: the latest listing, and whether one has come yet.
    std::vector<RunInfo> m_listed;
    bool m_haveListing = false;
    // UI thread: the damaged runs and folder problems named already, each named once.
    QSet<QString> m_named;
    // Its thread posts to this object; destroyed first, so that it ends before the rest.
    RunListing m_listing;
};
