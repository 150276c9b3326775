// File > Runs...: every run the history keeps, newest first, with when it started (to the
// second), how long it ran, its port, frames, speeds, sensor position and notes, sorted by any
// column and filtered by any text; a run opened, made the reference, deleted, kept whatever the
// bound, its notes edited, or exported (a copy of its capture, its report as PDF, its
// statistics and its frames as CSV, off the UI thread behind a progress box); damaged runs shown
// and deletable. Its rows come from the history's listing, read off the UI thread.
#pragma once

#include "storage/CaptureFile.h"
#include "ui/runs/RunTableModel.h"
#include "ui/widgets/SaveDialog.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class DialogFolders;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class ReferenceCommands;
class RunHistoryControl;
class SettingsStore;

constexpr const char* RunBrowserTitle = "Runs";
constexpr const char* OpenRunText = "&Open";
constexpr const char* UseAsReferenceText = "Use as &reference";
constexpr const char* KeepRunText = "&Keep";
constexpr const char* DeleteRunText = "&Delete...";
constexpr const char* ExportRunText = "E&xport";
constexpr const char* SaveNotesText = "&Save notes";
constexpr const char* CloseBrowserText = "Close";
constexpr const char* RunFilterHint = "Filter: date, port, notes...";
constexpr int RunBrowserColumns = RunTableModel::Columns;
constexpr const char* ExportingRunText = "Exporting the run of %1 to %2 ...";
constexpr const char* DeleteRunQuestion =
    "Delete the run of %1? Its capture and its sidecar are removed.";

class RunBrowser : public QDialog {
public:
    RunBrowser(RunHistoryControl& runs, QWidget* parent = nullptr);
    ~RunBrowser() override;

    // The hook for "Use as reference": given, the browser shows its button, which hands it
    // the chosen run's capture.
    void setUseAsReference(std::function<void(const QString& capturePath)> use);

    // What the exports need: the reference in use (beside the statistics, named in the
    // report), the stored report settings, the folders the dialogs open in and the error box.
    // Given, the browser shows its Export button. All outlive the browser.
    struct Exports {
        const ReferenceCommands& reference;
        const SettingsStore& store;
        DialogFolders& folders;
        std::function<void(const QString& text)> reportError;
    };
    void setExports(const Exports& exports);

    // The capture of the run selected; empty when none.
    QString selectedRun() const;
    // Selects the run of that capture, when listed and not filtered out.
    void selectRun(const QString& capturePath);

    // The selected run's exports, as the Export button's menu runs them.
    void exportCapture();
    void exportReport();
    void exportStats();
    void exportFrames();

    QTableView* view() const { return m_view; }
    RunTableModel& model() { return m_model; }
    QSortFilterProxyModel* proxy() const { return m_proxy; }
    QLineEdit* filter() const { return m_filter; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* referenceButton() const { return m_reference; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* saveNotesButton() const { return m_saveNotes; }
    QPlainTextEdit* notes() const { return m_notes; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ExportDialogs;
    // The rows anew from the latest listing, the selection kept.
    void fill();
    // The buttons and the notes for the run selected.
    void selected();
    const RunInfo* selectedInfo() const;
    void deleteSelected();
    // An export: work off the UI thread (its progress cancels it), then finish on it.
    struct ExportJob {
        std::function<bool(const CaptureProgress&)> work;
        std::function<void()> finish;
    };
    // Asks for the file and runs the job for the run selected behind a progress box, the run
    // held meanwhile; an error goes to the error box.
    void exportWith(SaveDialog& dialog, const char* extension,
                    const std::function<ExportJob(const RunInfo&, const QString&)>& job);

    RunHistoryControl& m_runs;
    std::function<void(const QString&)> m_useAsReference;
    std::unique_ptr<Exports> m_exports;
    std::unique_ptr<ExportDialogs> m_dialogs;
    RunTableModel m_model;
    QSortFilterProxyModel* m_proxy = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_reference = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_saveNotes = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_state = nullptr;
    // The frames of the run being recorded, shown as they grow while the browser is up.
    QTimer* m_liveFrames = nullptr;
};
