// The main window of the program.
#include "ui/forms/Unit1.h"

#include "core/CellText.h"
#include "core/ProcessState.h"
#include "core/Watchdog.h"
#include "storage/FileName.h"
#include "storage/ReferenceSource.h"
#include "storage/StatsExport.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"
#include "storage/TextExport.h"
#include "storage/XmlExport.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/Connection.h"
#include "ui/commands/RecordingControl.h"
#include "ui/commands/ReportCommands.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/forms/AboutBox.h"
#include "ui/forms/AppNames.h"
#include "ui/forms/ConfigStandIn.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/look/ChartPictures.h"
#include "ui/look/Fonts.h"
#include "ui/runs/RunBrowser.h"
#include "ui/widgets/FileDrop.h"
#include "ui/widgets/LiveToolTip.h"
#include "ui/widgets/PanelTrace.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/ScreenFit.h"
#include "ui/widgets/StatsPage.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/TextGrid.h"
#include "ui/widgets/WindowSleep.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <clocale>
#include <cstdio>
#include <optional>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

constexpr int ClientWidth = 737;
constexpr int ClientHeight = 638;
constexpr int PanelHeight = 52;
constexpr int TickMs = 500;
constexpr int DefaultColWidth = 135;
constexpr int DefaultRowHeight = 24;
constexpr const char* GridHeaders[GridColumns] = {"RPM", "Delay uS", "Advance", "Volt L", "Volt H"};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      m_statusRelay(
          this, [this](const QString& text) { ShowStatusLine(text); },
          [this] { return Panel1->pace(); })
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(WindowCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);
    createMenu();
    createPanel();
    createPages();
    // The window is exactly the menu bar over the client area, and the user cannot change it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickMs);
    connect(Timer1, &QTimer::timeout, this, handler(&TForm1::Timer1Timer));
    Timer1->start();

    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    m_port.reset();
    if (Form1 == this)
        Form1 = nullptr;
}

namespace {

// One line of the menus: a menu, an item that runs a handler, or a separator.
struct MenuLine {
    QMenu* TForm1::*in = nullptr;  // the menu it goes in; nullptr: the menu bar itself
    const char* name = nullptr;    // the object's name, also its member's
    const char* text = nullptr;
    QAction* TForm1::*item = nullptr;
    void (TForm1::*click)() = nullptr;
    QMenu* TForm1::*menu = nullptr;  // set for a menu
    const char* keys = nullptr;      // the item's shortcut, as QKeySequence reads it
};

constexpr MenuLine menu(QMenu* TForm1::*in, const char* name, const char* text,
                        QMenu* TForm1::*member)
{
    return {in, name, text, nullptr, nullptr, member};
}

constexpr MenuLine item(QMenu* TForm1::*in, const char* name, const char* text,
                        QAction* TForm1::*member, void (TForm1::*click)(),
                        const char* keys = nullptr)
{
    return {in, name, text, member, click, nullptr, keys};
}

constexpr MenuLine separator(QMenu* TForm1::*in)
{
    return {in};
}

// The menus in the order they show, left to right and top to bottom; a menu comes before its
// items. A new item is one more line here (and its member and handler in TForm1).
constexpr MenuLine MenuLines[] = {
    menu(nullptr, "File1", "&File", &TForm1::File1),
    item(&TForm1::File1, "New1", "&New", &TForm1::New1, &TForm1::New1Click, "Ctrl+N"),
    item(&TForm1::File1, "SaveAs1", "&Save As...", &TForm1::SaveAs1, &TForm1::SaveAs1Click,
         "Ctrl+S"),
    item(&TForm1::File1, "Export1", "&Export ...", &TForm1::Export1, &TForm1::Export1Click,
         "Ctrl+E"),
    item(&TForm1::File1, "RecordRaw1", "Record ra&w stream...", &TForm1::RecordRaw1,
         &TForm1::RecordRaw1Click),
    item(&TForm1::File1, "StopRecording1", "Stop recordin&g", &TForm1::StopRecording1,
         &TForm1::StopRecording1Click),
    item(&TForm1::File1, "OpenCapture1", "Open ca&pture...", &TForm1::OpenCapture1,
         &TForm1::OpenCapture1Click, "Ctrl+O"),
    separator(&TForm1::File1),
    item(&TForm1::File1, "OpenReference1", "Open &reference...", &TForm1::OpenReference1,
         &TForm1::OpenReference1Click),
    item(&TForm1::File1, "ClearReference1", "&Clear reference", &TForm1::ClearReference1,
         &TForm1::ClearReference1Click),
    item(&TForm1::File1, "Tolerance1", "&Tolerance...", &TForm1::Tolerance1,
         &TForm1::Tolerance1Click),
    item(&TForm1::File1, "ExportStats1", "Export stat&istics...", &TForm1::ExportStats1,
         &TForm1::ExportStats1Click),
    separator(&TForm1::File1),
    menu(&TForm1::File1, "RecentRuns1", "Recent r&uns", &TForm1::RecentRuns1),
    item(&TForm1::File1, "Runs1", "Ru&ns...", &TForm1::Runs1, &TForm1::Runs1Click, "Ctrl+H"),
    item(&TForm1::File1, "PrintReport1", "Print rep&ort...", &TForm1::PrintReport1,
         &TForm1::PrintReport1Click),
    item(&TForm1::File1, "ExportReport1", "Export report as P&DF...", &TForm1::ExportReport1,
         &TForm1::ExportReport1Click),
    item(&TForm1::File1, "ExportChart1", "Export c&hart as PNG...", &TForm1::ExportChart1,
         &TForm1::ExportChart1Click),
    separator(&TForm1::File1),
    item(&TForm1::File1, "Quit1", "&Quit", &TForm1::Quit1, &TForm1::Quit1Click, "Ctrl+Q"),
    item(nullptr, "ConfigPort1", "&Config", &TForm1::ConfigPort1, &TForm1::ConfigPort1Click),
    item(nullptr, "Autor1", "&Autor", &TForm1::Autor1, &TForm1::Autor1Click),
    menu(nullptr, "View1", "&View", &TForm1::View1),
    item(&TForm1::View1, "BenchView1", "&Bench view", &TForm1::BenchView1, &TForm1::BenchView1Click,
         "F11"),
    menu(nullptr, "Help1", "&Help", &TForm1::Help1),
    item(&TForm1::Help1, "About1", "&About...", &TForm1::About1, &TForm1::About1Click),
};

}  // namespace

void TForm1::createMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const MenuLine& line : MenuLines) {
        if (line.menu) {
            const QString text = QString::fromLatin1(line.text);
            QMenu* added = line.in ? (this->*line.in)->addMenu(text) : bar->addMenu(text);
            added->setObjectName(QString::fromLatin1(line.name));
            this->*line.menu = added;
            continue;
        }
        QWidget* in = line.in ? static_cast<QWidget*>(this->*line.in) : bar;
        if (!line.name) {
            static_cast<QMenu*>(in)->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromLatin1(line.text), in);
        action->setObjectName(QString::fromLatin1(line.name));
        if (line.keys)
            action->setShortcut(QKeySequence(QString::fromLatin1(line.keys)));
        in->addAction(action);
        connect(action, &QAction::triggered, this, handler(line.click));
        this->*line.item = action;
    }
}

void TForm1::createPanel()
{
    Panel1 = new StatusPanel(QString::fromLatin1(NoConnectionText), centralWidget());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, ClientHeight - PanelHeight, ClientWidth, PanelHeight);
    // Fixed: a new caption never asks the window to lay itself out again.
    Panel1->setFixedSize(ClientWidth, PanelHeight);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFont(captionFont());
    Panel1->setTextFormat(Qt::PlainText);
    tracePanelIfAsked(Panel1);
}

void TForm1::createPages()
{
    PageControl1 = new QTabWidget(centralWidget());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, ClientWidth, ClientHeight - PanelHeight);
    PageControl1->setFont(captionFont());
    // The style sheet polishes the tab bar while it still has the application's font and then
    // keeps that font as the bar's own; the tabs are given the caption font outright.
    PageControl1->tabBar()->setFont(captionFont());
    PageControl1->setUsesScrollButtons(false);

    // Each page joins the tab control before its controls are made: under the style sheet a
    // widget given a new parent has its whole tree styled again, an empty page costs nothing.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("DATA"));
    auto* dataLayout = new QVBoxLayout(TabSheet1);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    // The style sheet cuts the font's inheritance from the tab control, so the page's font is
    // handed down explicitly, before the grid measures its header row.
    StringGrid1 = new TextGrid(GridColumns, GridRows, TabSheet1, PageControl1->font());
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setDefaultColWidth(DefaultColWidth);
    StringGrid1->setDefaultRowHeight(DefaultRowHeight);
    dataLayout->addWidget(StringGrid1);

    CHART = new QWidget;
    CHART->setObjectName(QStringLiteral("CHART"));
    PageControl1->addTab(CHART, QStringLiteral("CHART"));
    Image1 = new PictureBox(CHART);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPictureSource(AxesPictureSize, axesPicture);
    Image1->move(AxesPicturePos);
    Image1->fitToPicture();
    Image2 = new PictureBox(CHART);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPictureSource(LayerSize, blankPicture);
    Image2->move(HiddenBlankPos);
    Image2->fitToPicture();
    Image2->hide();
    ImageGrafika = new PictureBox(CHART);
    ImageGrafika->setObjectName(QStringLiteral("ImageGrafika"));
    ImageGrafika->setTransparent(true);
    ResetChart();
    ImageGrafika->setGeometry(QRect(LayerPos, LayerSize));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("LOGO"));
    Image3 = new PictureBox(TabSheet2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(16, 13, 689, 516);
    Image3->setCentered(true);
    Image3->setPictureFile(QStringLiteral(":/artwork/logo.png"));

    TabSheet3 = new StatsPage;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet3, QStringLiteral("STATS"));

    PageControl1->setCurrentWidget(TabSheet1);
}

QPlainTextEdit* TForm1::makeMemo()
{
    auto* memo = new QPlainTextEdit(QStringLiteral("Memo1"), TabSheet1);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setGeometry(488, 320, 185, 89);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->hide();
    return memo;
}

void TForm1::FormCreate()
{
    m_recording = std::make_unique<RecordingControl>(
        this, RecordRaw1, StopRecording1, [this] { return port().Connected(); },
        [this](const QString& text) { reportError(text); });
    m_recording->setStreamLost([this] { return port().searching(); });
    m_captureView = std::make_unique<CaptureView>(this);
    // A capture dropped on the window opens as File > Open capture... opens it.
    new FileDrop(this,
                 [this](const QString& path) { guarded([this, &path] { openCapture(path); }); });
    m_runs = std::make_unique<RunHistoryControl>(
        RecentRuns1, m_settings,
        [this](const QString& path) { guarded([this, &path] { openCapture(path); }); },
        [this](const QString& text) { reportError(text); },
        [this] {
            if (port().Connected())
                startRun();
        });
    // The menu opens with the focus on this item when no run is listed: one Enter alone must
    // not end the history, so the question's default is No.
    m_runs->setConfirmTurningOff([this] {
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(AppTitle),
                        QString::fromLatin1(TurnHistoryOffText), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    });
    m_reports = std::make_unique<ReportCommands>(
        this, m_settings, [this](const QString& notes) { return reportInput(notes); });
    m_linkClock.start();
    m_port = std::make_unique<PortUnit>(
        DecodeTarget{Table,
                     SensorPos,
                     MissedTicks,
                     {},
                     [relay = &m_statusRelay](std::string_view text, const FrameFigures& figures) {
                         relay->post(text, figures);
                     }});
    m_port->setRawSink(
        [recording = m_recording.get(), runs = m_runs.get()](std::span<const std::uint8_t> bytes) {
            recording->append(bytes);
            runs->append(bytes);
        });
    m_port->setReconnecting(true);
    m_connection = std::make_unique<Connection>(
        *m_port, *m_captureView, SensorPos, ConfigPort1,
        Connection::Window{
            [this] { closePort(); },
            [this] { NewMeasurement(); },
            [this](const QString& path) { openCapture(path); },
            [this] { saveSettings(); },
            [this] {
                makeMessages();
                showPortMessage(Form3, QString());
            },
            [this](const QString& reason) {
                makeMessages();
                showPortMessage(Form4, reason);
            },
            [this] { startRun(); },
            [this](const QString& problems) { reportError(problems); },
            [] {
                for (QDialog* message :
                     {static_cast<QDialog*>(Form3), static_cast<QDialog*>(Form4)})
                    if (message && message->isVisible())
                        message->reject();
            },
            // Offered once no other box is up; a click away is the user's own choice.
            [this] {
                QTimer::singleShot(0, this, [this] {
                    if (!QApplication::activeModalWidget())
                        ConfigPort1->trigger();
                });
            },
        });
    // A run shown or compared against stays, however short, until it is neither.
    m_runs->setInUse([this] {
        QStringList used{m_reference.fileName()};
        if (m_captureView->shown())
            used << m_captureView->path();
        return used;
    });
    m_reference.setCurrentRun(
        [this] { return m_captureView->shown() ? m_captureView->path() : m_runs->currentRun(); });
    m_benchView = std::make_unique<BenchViewCommand>(this, *m_port, *m_captureView, m_reference,
                                                     Table, MissedTicks);
    m_benchView->shareActions(
        {New1, RecordRaw1, StopRecording1, {SaveAs1, Export1, OpenCapture1, Quit1}});
    m_statusRelay.setShowFigures([this](const FrameFigures& f) { m_benchView->showFrame(f); });
    addTableView([this](const TableReading& reading) { m_benchView->show(reading); });
    // Behind a full-screen bench view or minimised, the window's own views wait; the table,
    // the bench view and the run history go on.
    m_sleep = std::make_unique<WindowSleep>(*this, [this] { guarded([this] { wakeViews(); }); });
    keepDialogFolders();
    SensorPos.store(DefaultSensorPos);
    NewMeasurement();
    // "." as the decimal separator from now on, whatever the user's regional settings: Qt's
    // number formatting follows the default QLocale, the C library's follows LC_NUMERIC.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
    std::setlocale(LC_NUMERIC, "C");
}

void TForm1::keepDialogFolders()
{
    SaveDialog1.keepFolderIn(m_folders, FileKind::TextTable);
    SaveDialog2.keepFolderIn(m_folders, FileKind::XmlTable);
    SaveDialog3.keepFolderIn(m_folders, FileKind::Statistics);
    m_recording->dialog().keepFolderIn(m_folders, FileKind::Recording);
    m_captureView->dialog().keepFolderIn(m_folders, FileKind::Capture);
    m_reference.dialog().keepFolderIn(m_folders, FileKind::Reference);
    m_reports->pdfDialog().keepFolderIn(m_folders, FileKind::Report);
    m_reports->pngDialog().keepFolderIn(m_folders, FileKind::Chart);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce || event->spontaneous())
        return;
    m_shownOnce = true;
    if (m_atFirstShow)
        guarded(std::exchange(m_atFirstShow, {}));
    // Never throws: a folder that does not read is only a dialog opening in the default one.
    m_folders.load(m_settings);
    guarded([this] { m_reference.loadAtStart(m_settings, m_startReference); });
    // Nothing loaded leaves the chart as it is.
    guarded([this] { m_reference.curve() ? showReference() : refreshStats(); });
    guarded([this] { m_runs->loadSettings(); });
    guarded([this] { FormShow(); });
    if (m_startBenchView)
        guarded([this] { BenchView1Click(); });
}

void TForm1::setVisible(bool visible)
{
    // Placed before the native window exists, so that the window system takes the place as the
    // frame's.
    if (visible && !m_placed) {
        m_placed = true;
        centreOnScreen();
    }
    QMainWindow::setVisible(visible);
}

void TForm1::centreOnScreen()
{
    placeDesignedWindow(*this, *PageControl1, *Panel1);
}

void TForm1::FormShow()
{
    if (PortChoice* ports = portChoice())
        m_connection->connectAtStart(*ports, m_settings);
}

void TForm1::setConfigMaker(std::function<TForm2*()> make)
{
    m_configStandIn = std::make_unique<ConfigStandIn>(std::move(make));
}

PortChoice* TForm1::portChoice()
{
    if (m_configStandIn)
        return m_configStandIn.get();
    return Form2;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    // The program ends with its main window, whatever else is open.
    if (m_benchView)
        m_benchView->close();
    event->accept();
}

void TForm1::FormClose()
{
    m_connection->close();
    // A failure to save is reported, and the port is closed all the same.
    guarded([this] { saveSettings(); });
    closePort();
    m_statusRelay.close();
}

void TForm1::saveSettings()
{
    const PortChoice* ports = portChoice();
    if (!ports)
        return;
    // The reference and the tolerance, whether the run history is kept, the report's notes and
    // the dialogs' folders go with the port and the position, in one write, so the store never
    // holds them alone.
    MoreSettings more = m_reference.stored();
    for (const MoreSettings& also : {m_runs->stored(), m_reports->stored(), m_folders.stored()})
        more.insert(more.end(), also.begin(), also.end());
    SaveSettings(m_settings, *ports, SensorPos, more);
}

void TForm1::New1Click()
{
    m_recording->stop();
    m_captureView->leave();
    NewMeasurement();
    // The measurement before is kept: the next one is a run of its own.
    if (port().Connected())
        startRun();
}

void TForm1::startRun()
{
    m_runs->start(port().portName(), SensorPos.load());
}

void TForm1::closePort()
{
    m_recording->stop();
    port().ClosePort();
    m_runs->finish();
}

void TForm1::RecordRaw1Click()
{
    m_recording->record();
}

void TForm1::StopRecording1Click()
{
    m_recording->stop();
}

void TForm1::OpenCapture1Click()
{
    if (m_captureView->dialog().Execute())
        openCapture(m_captureView->dialog().FileName());
}

void TForm1::openCapture(const QString& path)
{
    const std::uint8_t position = SensorPos.load();
    std::optional<DecodedCapture> decoded = m_captureView->decode(path, position);
    // The progress box lets events through: the window may have begun to close meanwhile.
    if (!decoded || m_connection->closing())
        return;
    closePort();
    // A live text still on its way would land on the capture's line.
    m_statusRelay.drop();
    NewMeasurement();
    Table.assign(*decoded->table);
    m_captureView->show(path, *decoded, position);
    showTable(Table.readAll());
    ShowStatusLine(m_captureView->panelText());
}

void TForm1::SaveAs1Click()
{
    if (!SaveDialog1.Execute())
        return;
    const std::vector<TextRow> rows = exportRows();
    Memo1->setPlainText(QString::fromStdString(formatTextTable(rows)).remove(u'\r'));
    writeTextExport(
        forceExtension(SaveDialog1.FileName(), QString::fromLatin1(TextExportExtension)), rows);
}

void TForm1::Export1Click()
{
    if (!SaveDialog2.Execute())
        return;
    writeXmlExport(forceExtension(SaveDialog2.FileName(), QString::fromLatin1(XmlExportExtension)),
                   xmlRecords(exportRows()));
}

std::vector<TextRow> TForm1::exportRows()
{
    // One snapshot decides both which bins are written and what their rows show, so a bin
    // filed while the export runs is either written whole or not at all.
    const auto bins = Table.snapshot();
    refreshGridFrom(bins);
    return tableRows(bins);
}

void TForm1::OpenReference1Click()
{
    if (m_reference.open())
        showReference();
}

bool TForm1::useAsReference(const QString& path)
{
    if (!m_reference.load(path))
        return false;
    showReference();
    return true;
}

void TForm1::ClearReference1Click()
{
    m_reference.clear();
    showReference();
}

void TForm1::Tolerance1Click()
{
    if (m_reference.askTolerance())
        showReference();
}

void TForm1::ExportStats1Click()
{
    if (!SaveDialog3.Execute())
        return;
    writeStatsCsv(forceExtension(SaveDialog3.FileName(), QString::fromLatin1(StatsExportExtension)),
                  Table.readAll(), m_reference.curve());
}

void TForm1::PrintReport1Click()
{
    m_reports->print();
}

void TForm1::ExportReport1Click()
{
    m_reports->exportPdf();
}

void TForm1::ExportChart1Click()
{
    m_reports->exportPng();
}

void TForm1::Runs1Click()
{
    if (!m_runBrowser) {
        m_runBrowser = new RunBrowser(*m_runs, this);
        m_runBrowser->setUseAsReference(
            [this](const QString& path) { guarded([this, &path] { useAsReference(path); }); });
        m_runBrowser->setExports({m_reference, m_settings, m_folders,
                                  [this](const QString& text) { reportError(text); }});
    }
    m_runBrowser->show();
    m_runBrowser->raise();
    m_runBrowser->activateWindow();
}

ReportInput TForm1::reportInput(const QString& notes)
{
    const bool capture = m_captureView->shown();
    const QString source = capture              ? readableFileName(m_captureView->path())
                           : port().Connected() ? port().portName()
                                                : QStringLiteral("none open");
    // When it was measured: the capture's run, or the live run the history is keeping.
    const QString runPath = capture ? m_captureView->path() : m_runs->currentRun();
    const QString measured = runPath.isEmpty() ? QString() : measuredText(measuredTimeOf(runPath));
    ReportInput input;
    input.tolerance = m_reference.tolerance();
    input.heading = reportHeading(QDateTime::currentDateTime(), source, capture,
                                  capture ? m_captureView->sensorPos() : SensorPos.load(), notes,
                                  m_reference.headingText(), input.tolerance, measured);
    input.reading = Table.readAll();
    input.binFrames = m_reference.binFrames();
    if (m_reference.curve())
        input.reference = *m_reference.curve();
    if (!m_reference.legendName().isEmpty()) {
        input.curveName = runLegend(measured, notes);
        input.referenceName = m_reference.legendName();
    }
    return input;
}

void TForm1::ConfigPort1Click()
{
    PortChoice* ports = portChoice();
    if (!ports || !m_connection->beforeConfig(*ports))
        return;
    TForm2& config = m_configStandIn ? m_configStandIn->dialog() : *Form2;
    config.exec();
    // Ended from outside while the dialog was open: nothing is reopened on the way out.
    if (EndRequested.load())
        return;
    m_connection->afterConfig(*ports);
}

void TForm1::Quit1Click()
{
    close();
}

void TForm1::BenchView1Click()
{
    m_benchView->open();
    m_sleep->watchCover(m_benchView->window());
}

void TForm1::About1Click()
{
    AboutBox box(this, {settingsPlace(m_settings), m_runs->folder(), exportFolders(m_folders)});
    box.exec();
}

void TForm1::Autor1Click()
{
    if (QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerPageUrl))))
        return;
    // No browser to open it: the address is shown, ready to be copied.
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(AppTitle),
                    QStringLiteral("No web browser could be opened. The maker's page is at:\n%1")
                        .arg(QString::fromLatin1(MakerPageUrl)),
                    QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void TForm1::NewMeasurement()
{
    InitGrid();
    Table.ClearTable();
    ResetChart();
    refreshStats();
    if (m_benchView)
        m_benchView->clear();
}

void TForm1::InitGrid()
{
    for (int col = 0; col < GridColumns; ++col)
        StringGrid1->setCellText(col, 0, QString::fromLatin1(GridHeaders[col]));
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const int row = gridRowOfBin(bin);
        StringGrid1->setCellText(0, row, rpmText(bin));
        for (int col = 1; col < GridColumns; ++col)
            StringGrid1->setCellText(col, row, QString());
    }
}

void TForm1::RefreshGrid()
{
    refreshGridFrom(Table.snapshot());
}

void TForm1::RefreshGrid(const TableReading& reading)
{
    refreshGridFrom(reading.cells);
}

void TForm1::refreshGridFrom(const std::array<BinCells, TableBins>& bins)
{
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        if (!bins[bin].filled())
            continue;
        const BinTexts texts = cellTexts(bins[bin]);
        const int row = gridRowOfBin(bin);
        StringGrid1->setCellText(1, row, texts.delay);
        StringGrid1->setCellText(2, row, texts.advance);
        StringGrid1->setCellText(3, row, texts.voltLow);
        StringGrid1->setCellText(4, row, texts.voltHigh);
    }
}

QString TForm1::cellText(int col, int row) const
{
    return StringGrid1->cellText(col, row);
}

void TForm1::ResetChart()
{
    // The blank picture, taken when the layer is next painted or drawn on.
    ImageGrafika->setPictureSource(LayerSize, [this] { return Image2->picture(); });
}

void TForm1::DrawChart()
{
    drawChartFrom(Table.snapshot());
}

void TForm1::DrawChart(const TableReading& reading)
{
    drawChartFrom(reading.cells);
}

void TForm1::drawChartFrom(const std::array<BinCells, TableBins>& bins)
{
    // Painting on the copy detaches it from the blank picture, which stays white.
    QImage layer = m_reference.layerOver(Image2->picture());
    ImageGrafika->setTransparent(true);
    drawCurve(layer, bins);
    ImageGrafika->setPicture(std::move(layer));
}

void TForm1::ShowStatusLine(const QString& text)
{
    if (m_sleep && m_sleep->asleep()) {
        m_heldCaption = text;
        m_captionHeld = true;
        return;
    }
    Panel1->showCaption(text);
}

void TForm1::Timer1Timer()
{
    const std::int32_t n = MissedTicks.fetch_add(1) + 1;
    refreshLinkHealth();
    // No port is open while a capture is shown: the panel keeps saying what is shown.
    if (watchdogFired(n) && !m_captureView->shown())
        ShowStatusLine(QString::fromLatin1(NoConnectionText));
    if (!watchdogFired(n))
        showTable(Table.readAll());
}

void TForm1::showTable(const TableReading& reading)
{
    if (!m_sleep || !m_sleep->asleep())
        showOwnViews(reading);
    for (const TableView& view : m_tableViews)
        view(reading);
}

void TForm1::showOwnViews(const TableReading& reading)
{
    RefreshGrid(reading);
    DrawChart(reading);
    refreshStats(reading);
}

void TForm1::wakeViews()
{
    showOwnViews(Table.readAll());
    if (m_captionHeld) {
        m_captionHeld = false;
        Panel1->showCaption(m_heldCaption);
    }
}

void TForm1::addTableView(TableView view)
{
    m_tableViews.push_back(std::move(view));
}

void TForm1::refreshLinkHealth()
{
    if (m_captureView->shown()) {
        setLiveToolTip(*Panel1, LinkHealth::captureText(readableFileName(m_captureView->path()),
                                                        m_captureView->counters()));
        return;
    }
    const LinkCounters counters = port().linkCounters();
    m_linkHealth.sample(counters, double(m_linkClock.elapsed()) / 1000.0);
    setLiveToolTip(*Panel1, m_linkHealth.portText(
                                port().Connected() ? port().portName() : QString(), counters));
}

void TForm1::showReference()
{
    const TableReading reading = Table.readAll();
    DrawChart(reading);
    refreshStats(reading);
    m_benchView->show(reading);
}

void TForm1::refreshStats()
{
    refreshStats(Table.readAll());
}

void TForm1::refreshStats(const TableReading& reading)
{
    TabSheet3->refresh(reading, m_reference.curve(), m_reference.tolerance());
}

void TForm1::makeMessages()
{
    if (m_makeMessages)
        std::exchange(m_makeMessages, {})();
}

void TForm1::showPortMessage(QDialog* message, const QString& reason)
{
    if (!message)
        return;
    if (message == Form4)
        Form4->setReason(reason);
    // Also on standard error, as every error box is: the designed text, then why.
    const auto* label = message->findChild<QLabel*>(QStringLiteral("Label1"));
    std::fprintf(stderr, "%s: %s\n", AppTitle, label ? qUtf8Printable(label->text()) : "");
    if (!reason.isEmpty())
        std::fprintf(stderr, "%s: %s\n", AppTitle, qUtf8Printable(reason));
    message->exec();
}

void TForm1::reportError(const QString& text)
{
    // Every tick goes on inside the box's modal loop; a fault that recurs on every tick must
    // not stack a new box on the last one every half second.
    if (m_reportingError)
        return;
    m_reportingError = true;
    // Also on standard error, where a start from a terminal or a session log keeps it.
    std::fprintf(stderr, "%s: %s\n", AppTitle, qUtf8Printable(text));
    QMessageBox::critical(this, QString::fromLatin1(AppTitle), text);
    m_reportingError = false;
}
