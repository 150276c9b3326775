// File > "Runs...": the run browser. Every run the history keeps, newest first, from the
// listing's own thread (the window never waits for it), sorted and filtered; a run opened as a
// capture or made the reference, its notes edited, kept from the bound, deleted, or exported
// (a copy of its capture, its report as PDF, its statistics and its frames as CSV).
#pragma once

#include "storage/DialogFolders.h"
#include "ui/runs/RunTableModel.h"
#include "ui/widgets/SaveDialog.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class ReferenceCommands;
class RunHistoryControl;
class SettingsStore;

constexpr const char* RunBrowserCaption = "Runs";
constexpr const char* RunNotesCaption = "Notes of the run";
constexpr const char* RunNotesLabel = "Notes (engine, customer, what was changed):";
constexpr const char* DeleteRunText = "Delete the run of %1? Its capture and its notes are gone.";

class RunBrowser : public QDialog {
public:
    // What the browser asks of the window: to open a run's capture, to make it the reference,
    // to show an error box, and a question answered Yes (its default No).
    struct Window {
        std::function<void(const QString& capturePath)> open;
        std::function<void(const QString& capturePath)> useAsReference;
        std::function<void(const QString& text)> reportError;
        std::function<bool(const QString& question)> confirm;
    };

    // runs, reference, store and folders outlive the browser.
    RunBrowser(QWidget* owner, RunHistoryControl& runs, const ReferenceCommands& reference,
               const SettingsStore& store, DialogFolders& folders, Window window);

    // Shows the browser (not modal: the window goes on measuring behind it) and reads the
    // runs again.
    void showRuns();
    // A listing has come (the window forwards the history's).
    void takeListing();

    // The capture of the run selected; empty when none.
    QString selected() const;
    // Selects the run with that capture; false when it is not shown.
    bool select(const QString& capturePath);

    // The selected run's commands, as the buttons run them; errors go to the error box.
    void openSelected();
    void useSelectedAsReference();
    void editNotes();
    void setKept(bool kept);
    void deleteSelected();
    void exportCapture();
    void exportReport();
    void exportStats();
    void exportFrames();

    RunTableModel& model() { return m_model; }
    QSortFilterProxyModel* proxy() const { return m_proxy; }
    QTableView* view() const { return m_view; }
    QLineEdit* filter() const { return m_filter; }
    QLabel* details() const { return m_details; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* referenceButton() const { return m_reference; }
    QPushButton* notesButton() const { return m_notes; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* exportButton() const { return m_export; }
    SaveDialog& captureDialog() { return m_captureDialog; }

private:
    // The run selected, or null.
    const RunInfo* selectedRun() const;
    void updateButtons();
    // Runs work with its UserError shown.
    void guarded(const std::function<void()>& work);
    void exportWith(SaveDialog& dialog, const char* extension,
                    const std::function<void(const RunInfo&, const QString&)>& write);

    RunHistoryControl& m_runs;
    const ReferenceCommands& m_referenceInUse;
    const SettingsStore& m_store;
    Window m_window;
    RunTableModel m_model;
    QSortFilterProxyModel* m_proxy = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_details = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_reference = nullptr;
    QPushButton* m_notes = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    // The frames of the run being recorded, shown as they grow while the browser is up.
    QTimer* m_liveFrames = nullptr;
    SaveDialog m_captureDialog;
    SaveDialog m_reportDialog;
    SaveDialog m_statsDialog;
    SaveDialog m_framesDialog;
};
