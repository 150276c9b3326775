// File > Runs...: every run the history keeps, newest first, with when it started (to the
// second), how long it ran, its port, frames, speeds, sensor position and notes; a run opened,
// deleted, kept whatever the bound, its notes edited; damaged runs shown and deletable. Its rows
// come from the history's listing, read off the UI thread.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <iterator>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class RunHistoryControl;
struct RunInfo;

constexpr const char* RunBrowserTitle = "Runs";
constexpr const char* OpenRunText = "&Open";
constexpr const char* UseAsReferenceText = "Use as &reference";
constexpr const char* KeepRunText = "&Keep";
constexpr const char* DeleteRunText = "&Delete...";
constexpr const char* SaveNotesText = "&Save notes";
constexpr const char* CloseBrowserText = "Close";
constexpr const char* DeleteRunQuestion =
    "Delete the run of %1? Its capture and its sidecar are removed.";
constexpr const char* RunBrowserHeaders[] = {"Start", "Duration", "Port",  "Frames",
                                             "RPM",   "Sensor",   "Notes", "State"};
constexpr int RunBrowserColumns = int(std::size(RunBrowserHeaders));

class RunBrowser : public QDialog {
public:
    RunBrowser(RunHistoryControl& runs, QWidget* parent = nullptr);

    // The hook for "Use as reference": given, the browser shows its button, which hands it
    // the chosen run's capture.
    void setUseAsReference(std::function<void(const QString& capturePath)> use);

    // The capture of the run selected; empty when none.
    QString selectedRun() const;
    // Selects the run of that capture, when listed.
    void selectRun(const QString& capturePath);

    QTableWidget* table() const { return m_table; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* referenceButton() const { return m_reference; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveNotesButton() const { return m_saveNotes; }
    QPlainTextEdit* notes() const { return m_notes; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The rows anew from the latest listing, the selection kept.
    void fill();
    // The buttons and the notes for the run selected.
    void selected();
    const RunInfo* selectedInfo() const;
    void deleteSelected();

    RunHistoryControl& m_runs;
    std::function<void(const QString&)> m_useAsReference;
    QTableWidget* m_table = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_reference = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_saveNotes = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_state = nullptr;
};
