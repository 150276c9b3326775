// The main window: the menu, the DATA, CHART, LOGO and STATS pages, the status panel along the
// bottom, the 500 ms tick that refreshes the views, and the program's one serial port.
#pragma once

#include "core/AdvanceTable.h"
#include "core/TextTable.h"
#include "serial/PortUnit.h"
#include "storage/DialogFolders.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"
#include "ui/commands/Connection.h"
#include "ui/commands/LinkHealth.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/MadeOnUse.h"
#include "ui/widgets/SaveDialog.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/StatusRelay.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BenchViewCommand;
class ConfigStandIn;
class CaptureView;
class RecordingControl;
class ReportCommands;
class RunBrowser;
class RunHistoryControl;
struct ReportInput;
class PictureBox;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QWidget;
class StatsPage;
class TForm2;
class TextGrid;
class WindowSleep;

constexpr int GridColumns = 5;
constexpr const char* NoConnectionText = "NO CONNECTION";
constexpr const char* WindowCaption = "Torvidane v1.0";
constexpr const char* TurnHistoryOffText =
    "Turn the run history off? The measurements from now on are not kept until it is turned on "
    "again; the runs kept so far stay.";
constexpr const char* MakerPageUrl = "https://torvidane.example/";
inline constexpr auto TextFilter = filterText("TEXT", TextExportExtension);
inline constexpr auto XmlFilter = filterText("Vantorell", XmlExportExtension);
inline constexpr auto StatsFilter = filterText("CSV", StatsExportExtension);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Points Form1 at itself before creating anything, builds the controls, arms Timer1 and
    // runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, as designed.
    QMenu* File1 = nullptr;
    QAction* New1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* RecordRaw1 = nullptr;      // "Record raw stream..."
    QAction* StopRecording1 = nullptr;  // "Stop recording"
    QAction* OpenCapture1 = nullptr;    // "Open capture..."
    // File items after the designed three: the reference curve and the statistics.
    QAction* OpenReference1 = nullptr;
    QAction* ClearReference1 = nullptr;
    QAction* Tolerance1 = nullptr;
    QAction* ExportStats1 = nullptr;
    // The run history and the reports.
    QMenu* RecentRuns1 = nullptr;  // "Recent runs", filled when it opens
    QAction* Runs1 = nullptr;      // the run browser
    QAction* PrintReport1 = nullptr;
    QAction* ExportReport1 = nullptr;
    QAction* ExportChart1 = nullptr;
    QAction* Quit1 = nullptr;  // the last File item
    QAction* ConfigPort1 = nullptr;
    QAction* Autor1 = nullptr;
    // View, after the designed menus.
    QMenu* View1 = nullptr;
    QAction* BenchView1 = nullptr;
    // Help, after View.
    QMenu* Help1 = nullptr;
    QAction* About1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;    // "DATA"
    QWidget* CHART = nullptr;        // "CHART"
    QWidget* TabSheet2 = nullptr;    // "LOGO"
    StatsPage* TabSheet3 = nullptr;  // "STATS"
    TextGrid* StringGrid1 = nullptr;
    // Hidden, as designed: made when first used (File > Save As... shows the saved text in it).
    MadeOnUse<QPlainTextEdit> Memo1{[this] { return makeMemo(); }};
    PictureBox* Image1 = nullptr;        // the axes picture
    PictureBox* Image2 = nullptr;        // the hidden blank picture
    PictureBox* ImageGrafika = nullptr;  // the transparent plot layer
    PictureBox* Image3 = nullptr;        // the LOGO picture
    StatusPanel* Panel1 = nullptr;       // the status line, a QLabel
    QTimer* Timer1 = nullptr;
    SaveDialog SaveDialog1{this, QString::fromLatin1(TextFilter.data()),
                           QStringLiteral("Save table as text")};
    SaveDialog SaveDialog2{this, QString::fromLatin1(XmlFilter.data()),
                           QStringLiteral("Export table as XML")};
    SaveDialog SaveDialog3{this, QString::fromLatin1(StatsFilter.data()),
                           QStringLiteral("Export statistics")};

    // Event handlers. Each runs inside guarded() when its event arrives; calling one directly
    // lets an exception through.
    void FormCreate();
    void FormShow();
    void FormClose();
    void New1Click();
    void SaveAs1Click();
    void Export1Click();
    void RecordRaw1Click();
    void StopRecording1Click();
    void OpenCapture1Click();
    void ConfigPort1Click();
    void Autor1Click();
    void Timer1Timer();
    void OpenReference1Click();
    void ClearReference1Click();
    void Tolerance1Click();
    void ExportStats1Click();
    void PrintReport1Click();
    void ExportReport1Click();
    void ExportChart1Click();
    void Runs1Click();
    void Quit1Click();
    void BenchView1Click();
    void About1Click();

    // The measurement views. Without a reading each reads the table itself.
    void NewMeasurement();
    void InitGrid();
    void RefreshGrid();
    void RefreshGrid(const TableReading& reading);
    void ResetChart();
    void DrawChart();
    void DrawChart(const TableReading& reading);
    void ShowStatusLine(const QString& text);
    void refreshStats();
    void refreshStats(const TableReading& reading);

    // One reading of the table handed to every view of it, the grid, the chart, the STATS
    // page and those added, so that no two of them disagree by a frame. The tick shows each
    // reading this way.
    void showTable(const TableReading& reading);
    using TableView = std::function<void(const TableReading&)>;
    // A further view of the table, shown after the others from the same reading.
    void addTableView(TableView view);
    // Redraws the chart and the STATS page after the reference or the tolerance changed.
    void showReference();

    // The text of grid cell (col, row): row 0 is the header row, row gridRowOfBin(bin) shows bin.
    QString cellText(int col, int row) const;

    // The serial port; it exists from FormCreate on.
    PortUnit& port() { return *m_port; }

    // A device named on the command line (--port): FormShow lists it first and opens it,
    // whatever port was saved.
    void setStartPort(const QString& device) { m_connection->setStartPort(device); }

    // --bench-view: the bench view opens at first show.
    void setStartBenchView(bool open) { m_startBenchView = open; }

    // Makes the port's message boxes (Form3 and Form4) when one is first to be shown, when the
    // program's start leaves them to then.
    void setMessagesMaker(std::function<void()> make) { m_makeMessages = std::move(make); }
    // Makes the Config dialog (Form2) when Config first opens, when the program's start leaves
    // it to then; the ports and the position are kept meanwhile as the dialog would keep them.
    void setConfigMaker(std::function<TForm2*()> make);
    // The record of the ports listed, the one chosen and the sensor position: the Config dialog,
    // or what stands in for it until it is made; nullptr with neither.
    PortChoice* portChoice();
    // Work the program's start leaves to the first show, once the native window exists and
    // before it is mapped: the first thing the first show does, before the connection workflow.
    void setAtFirstShow(std::function<void()> work) { m_atFirstShow = std::move(work); }

    // The bench view (View > Bench view); exists from FormCreate on.
    BenchViewCommand& benchView() { return *m_benchView; }
    // Whether the window can be seen: while it cannot, the grid, the chart, the STATS page and
    // the panel are left as they are; exists from FormCreate on.
    const WindowSleep& sleep() const { return *m_sleep; }

    // A reference file named on the command line (--reference): loaded at first show in place
    // of the one saved.
    void setStartReference(const QString& path) { m_startReference = path; }

    // The reference curve and the tolerance in use.
    ReferenceCommands& reference() { return m_reference; }
    // Makes the export, capture or kept run at path the reference and shows it everywhere (the
    // run browser's "Use as reference"). False when the user cancelled its decoding; throws
    // UserError as ReferenceCommands::load, the reference in use then staying as it was.
    bool useAsReference(const QString& path);

    // Where FormShow finds the ports to probe; none until set. The program gives it the
    // system's serial ports, tests their pseudo-terminals.
    void setPortCandidates(std::function<QStringList()> candidates)
    {
        m_connection->setPortCandidates(std::move(candidates));
    }

    // A capture named on the command line (--open-capture): FormShow opens it instead of a port.
    void setStartCapture(const QString& path) { m_connection->setStartCapture(path); }

    // Recording of the raw stream, and the capture shown, if any; they exist from FormCreate on.
    RecordingControl& recording() { return *m_recording; }
    CaptureView& capture() { return *m_captureView; }
    // The run history and the report commands; they exist from FormCreate on.
    RunHistoryControl& runs() { return *m_runs; }
    // The run browser, made at its first opening; nullptr before.
    RunBrowser* runBrowser() const { return m_runBrowser; }
    ReportCommands& reports() { return *m_reports; }

    // Decodes the capture at path at SensorPos into a fresh table and shows it; the port, if
    // open, is closed first. Throws UserError when the file is no capture; nothing changes then.
    void openCapture(const QString& path);

    // The per-user settings, read at first show and written after Config and at close.
    const SettingsStore& settings() const { return m_settings; }
    // Keeps the settings in the given store instead, from the first show on: a store of its
    // own for windows that must not share the user's (the registry key is not moved by
    // QSettings::setPath).
    void useSettings(const SettingsStore& store) { m_settings = store; }

    // Runs one event's work. An exception ends that work and is shown in the error box
    // captioned "Torvidane"; the program goes on.
    template <typename Work>
    void guarded(Work&& work);

    // The first show places the window on its screen first, before the window system has it.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenu();
    void createPages();
    void createPanel();
    QPlainTextEdit* makeMemo();
    void centreOnScreen();
    void saveSettings();
    // Each file dialog opens in the folder its kind of file was chosen in last.
    void keepDialogFolders();
    // The status panel's tooltip: the link counters of the port or of the capture shown.
    void refreshLinkHealth();
    // Ends the recording, then closes the port: every way the port closes ends a recording.
    void closePort();
    // A port has opened or New runs with one open: the next run of the history begins.
    void startRun();
    void refreshGridFrom(const std::array<BinCells, TableBins>& bins);
    // The grid, the chart and the STATS page from one reading, unless the window is asleep.
    void showOwnViews(const TableReading& reading);
    // The window can be seen again: its views show the table and the newest status line.
    void wakeViews();
    void drawChartFrom(const std::array<BinCells, TableBins>& bins);
    // The rows of the filled bins as the grid shows them, the grid first brought up to date
    // with the table, so that no exported row has empty fields.
    std::vector<TextRow> exportRows();
    // What a report shows now: the table, the port or capture, the reference.
    ReportInput reportInput(const QString& notes);
    void reportError(const QString& text);
    // The no-port or port-error message, the port error with why the port did not open; its
    // texts go to standard error too.
    void showPortMessage(QDialog* message, const QString& reason);
    void makeMessages();
    // A slot that runs handler through guarded().
    auto handler(void (TForm1::*method)())
    {
        return [this, method] { guarded([this, method] { (this->*method)(); }); };
    }

    StatusRelay m_statusRelay;
    // Before the port: the reader hands its raw bytes to the recording until it has ended.
    std::unique_ptr<RecordingControl> m_recording;
    std::unique_ptr<RunHistoryControl> m_runs;
    // A child window; it outlives m_runs and never touches it once that is gone.
    RunBrowser* m_runBrowser = nullptr;
    std::unique_ptr<ReportCommands> m_reports;
    std::unique_ptr<CaptureView> m_captureView;
    LinkHealth m_linkHealth;
    QElapsedTimer m_linkClock;
    // Declared after the relay: the reader, which posts to the relay, ends first.
    std::unique_ptr<PortUnit> m_port;
    QString m_startReference;
    ReferenceCommands m_reference{this};
    SettingsStore m_settings;
    DialogFolders m_folders;
    std::vector<TableView> m_tableViews;
    // The port choice and the switch between port and capture; exists from FormCreate on.
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<BenchViewCommand> m_benchView;
    std::unique_ptr<WindowSleep> m_sleep;
    // The newest status line that came while the window was asleep, shown when it wakes.
    QString m_heldCaption;
    bool m_captionHeld = false;
    bool m_startBenchView = false;
    bool m_shownOnce = false;
    std::function<void()> m_makeMessages;
    std::unique_ptr<ConfigStandIn> m_configStandIn;
    std::function<void()> m_atFirstShow;
    bool m_placed = false;
    bool m_reportingError = false;
};

// The main window, reached from every unit.
extern TForm1* Form1;

template <typename Work>
void TForm1::guarded(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& error) {
        reportError(QString::fromStdString(error.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
}
