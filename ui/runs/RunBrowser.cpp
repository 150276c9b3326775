/*
 * Shows the recorded runs in a sortable, filterable table and lets the user act on the one
 * selected. Rows go from the history's listing into the model and through the proxy to the view;
 * an action maps the selected row back to its capture path. fill() reloads the rows, and
 * selected() then derives the buttons and notes from the run. The reference and export buttons
 * stay hidden until setUseAsReference and setExports are called. The exports share exportWith,
 * which asks for a name, holds the run and shows progress.
 */
#include "ui/runs/RunBrowser.h"

#include "core/ProcessState.h"
#include "storage/FileName.h"
#include "storage/RunExports.h"
#include "storage/RunFolder.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/report/CaptureReport.h"
#include "ui/report/ReportText.h"
#include "ui/widgets/WorkProgress.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

inline constexpr auto CaptureCopyFilter = filterText("Capture", CaptureExtension);
inline constexpr auto PdfFilter = filterText("PDF", ReportExtension);
inline constexpr auto CsvFilter = filterText("CSV", StatsExportExtension);

constexpr int LiveFramesMs = 1000;

// A negative position counts as not given and is replaced by the default. The test comes before
// the cast, which would turn -1 into 255.
std::uint8_t positionOf(const RunInfo& run)
{
    return run.sensorPos >= 0 ? static_cast<std::uint8_t>(run.sensorPos) : DefaultSensorPos;
}

}  // namespace

// The four save dialogs, made together once setExports supplies the folders and kept between
// exports. Statistics and frames share a file kind, so a folder remembered for one is proposed for
// the other.
struct RunBrowser::ExportDialogs {
    ExportDialogs(QWidget* owner, DialogFolders& folders)
        : capture(owner, QString::fromLatin1(CaptureCopyFilter.data()),
                  QStringLiteral("Export the run's capture")),
          report(owner, QString::fromLatin1(PdfFilter.data()),
                 QStringLiteral("Export the run's report as PDF")),
          stats(owner, QString::fromLatin1(CsvFilter.data()),
                QStringLiteral("Export the run's statistics")),
          frames(owner, QString::fromLatin1(CsvFilter.data()),
                 QStringLiteral("Export the run's frames"))
    {
        capture.keepFolderIn(folders, FileKind::Recording);
        report.keepFolderIn(folders, FileKind::Report);
        stats.keepFolderIn(folders, FileKind::Statistics);
        frames.keepFolderIn(folders, FileKind::Statistics);
    }
    SaveDialog capture;
    SaveDialog report;
    SaveDialog stats;
    SaveDialog frames;
};

RunBrowser::RunBrowser(RunHistoryControl& runs, QWidget* parent)
    : QDialog(parent), m_runs(runs), m_model(this)
{
    setObjectName(QStringLiteral("RunBrowser1"));
    setWindowTitle(QString::fromLatin1(RunBrowserTitle));

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("RunFilter"));
    m_filter->setPlaceholderText(QString::fromLatin1(RunFilterHint));
    m_filter->setClearButtonEnabled(true);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(&m_model);
    m_proxy->setSortRole(RunTableModel::SortRole);
    m_proxy->setFilterRole(RunTableModel::FilterRole);
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A fixed string, so that a dot or a bracket typed by the user is matched as itself and not as
    // a pattern.
    connect(m_filter, &QLineEdit::textChanged, m_proxy,
            [this](const QString& text) { m_proxy->setFilterFixedString(text); });

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("RunTable"));
    // Setting the model gives the view a new selection model, so this must come before the
    // connection to selectionModel() below; the other way round, selected() would not hear of a
    // change.
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(RunTableModel::Start, Qt::DescendingOrder);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // A line of text each: fifty runs take two pages of a laptop's screen, not five.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The widths from the first rows only: ten thousand would be measured one by one.
    m_view->horizontalHeader()->setResizeContentsPrecision(200);

    m_open = new QPushButton(QString::fromLatin1(OpenRunText), this);
    m_reference = new QPushButton(QString::fromLatin1(UseAsReferenceText), this);
    m_reference->hide();  // until the hook is given
    m_keep = new QPushButton(QString::fromLatin1(KeepRunText), this);
    m_keep->setCheckable(true);
    m_keep->setToolTip(QStringLiteral("A kept run is never removed to make room for new ones."));
    m_delete = new QPushButton(QString::fromLatin1(DeleteRunText), this);
    m_export = new QPushButton(QString::fromLatin1(ExportRunText), this);
    m_export->hide();  // until the exports have what they need
    auto* exports = new QMenu(m_export);
    exports->addAction(QStringLiteral("&Capture..."), this, [this] { exportCapture(); });
    exports->addAction(QStringLiteral("&Report as PDF..."), this, [this] { exportReport(); });
    exports->addAction(QStringLiteral("&Statistics CSV..."), this, [this] { exportStats(); });
    exports->addAction(QStringLiteral("&Frames CSV..."), this, [this] { exportFrames(); });
    m_export->setMenu(exports);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Engine, customer, what was changed"));
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    m_saveNotes = new QPushButton(QString::fromLatin1(SaveNotesText), this);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    m_state->setTextFormat(Qt::PlainText);
    auto* close = new QDialogButtonBox(this);
    close->addButton(QString::fromLatin1(CloseBrowserText), QDialogButtonBox::RejectRole);

    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {m_open, m_reference, m_keep, m_delete, m_export})
        actions->addWidget(button);
    actions->addStretch();
    auto* notesRow = new QHBoxLayout;
    notesRow->addWidget(m_notes, 1);
    notesRow->addWidget(m_saveNotes, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    layout->addLayout(actions);
    layout->addWidget(m_state);
    layout->addLayout(notesRow);
    layout->addWidget(close);
    resize(860, 520);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RunBrowser::selected);
    // A double click goes through the button: click() does nothing on a disabled button, so a run
    // that selected() bars from opening is barred here too.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { m_open->click(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        const QString run = selectedRun();
        if (!run.isEmpty())
            m_runs.open(run);
    });
    connect(m_reference, &QPushButton::clicked, this, [this] {
        const QString run = selectedRun();
        if (!run.isEmpty() && m_useAsReference)
            m_useAsReference(run);
    });
    // Clicked, not toggled: selected() calls setChecked to show a run's state, which emits toggled
    // but not clicked, so showing a run does not write to it. The notes passed are the listed
    // ones, not the text being edited.
    connect(m_keep, &QPushButton::clicked, this, [this](bool keep) {
        if (const RunInfo* run = selectedInfo())
            m_runs.annotate(run->capturePath, run->notes, keep);
    });
    // The counterpart of Keep: the edited text goes with the listed keep flag, so each button
    // changes one value and passes the other on as it was.
    connect(m_saveNotes, &QPushButton::clicked, this, [this] {
        if (const RunInfo* run = selectedInfo())
            m_runs.annotate(run->capturePath, m_notes->toPlainText(), run->keep);
    });
    connect(m_delete, &QPushButton::clicked, this, &RunBrowser::deleteSelected);
    m_liveFrames = new QTimer(this);
    m_liveFrames->setInterval(LiveFramesMs);
    connect(m_liveFrames, &QTimer::timeout, this,
            [this] { m_model.setCurrentFrames(m_runs.currentFrames()); });
    // Hidden, it leaves the listings alone: ten thousand rows cost the UI thread a moment each.
    m_runs.setListed([this] {
        if (isVisible())
            fill();
    });
}

RunBrowser::~RunBrowser() = default;

// The listing already at hand fills the table at once, since listings that came while the window
// was hidden were skipped; refresh() then asks for a newer one. The timer runs between show and
// hide.
void RunBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fill();
    m_runs.refresh();
    m_liveFrames->start();
}

void RunBrowser::hideEvent(QHideEvent* event)
{
    m_liveFrames->stop();
    QDialog::hideEvent(event);
}

void RunBrowser::setUseAsReference(std::function<void(const QString&)> use)
{
    m_useAsReference = std::move(use);
    m_reference->setVisible(bool(m_useAsReference));
    selected();
}

void RunBrowser::setExports(const Exports& exports)
{
    m_exports = std::make_unique<Exports>(exports);
    m_dialogs = std::make_unique<ExportDialogs>(this, exports.folders);
    m_export->show();
    selected();
}

// The view's rows are those of the proxy, sorted and filtered; the model wants its own. If the
// third run listed is shown at the top, view row 0 maps to model row 2.
QString RunBrowser::selectedRun() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return m_model.run(m_proxy->mapToSource(rows.front()).row()).capturePath;
}

// The way back from selectedRun(): model row, then proxy row. A run that isn't listed or is hidden
// by the filter gives an invalid index, and the selection stays as it was.
void RunBrowser::selectRun(const QString& capturePath)
{
    const int row = m_model.rowOf(capturePath);
    const QModelIndex at = row < 0 ? QModelIndex() : m_proxy->mapFromSource(m_model.index(row, 0));
    if (!at.isValid())
        return;
    m_view->selectRow(at.row());
    m_view->scrollTo(at);
}

// Points into the history's listing, not at a copy, so the pointer must not be kept past a new
// listing. Callers that open a dialog copy what they need first, because the dialog's event loop
// can bring one.
const RunInfo* RunBrowser::selectedInfo() const
{
    const QString path = selectedRun();
    for (const RunInfo& run : m_runs.listed()) {
        if (run.capturePath == path)
            return &run;
    }
    return nullptr;
}

// Reloads the rows and puts the selection back by capture path, since a reset drops it and row
// numbers change as runs come and go.
void RunBrowser::fill()
{
    const QString selection = selectedRun();
    {
        // Silent during the reset, so that selected() does not run on a selection about to be
        // restored and empty the notes in between. The block ends before selectRun, whose signal
        // is wanted.
        const QSignalBlocker quiet(m_view->selectionModel());
        const bool first = m_model.rowCount() == 0;
        m_model.setRuns(m_runs.listed(), m_runs.currentRun(), m_runs.currentFrames());
        m_view->clearSelection();
        // Sized to the runs once they come; after that the user's widths stay.
        if (first && m_model.rowCount() > 0)
            m_view->resizeColumnsToContents();
    }
    selectRun(selection);
    // Called outright, since no signal comes when nothing is selected again.
    selected();
}

// Derives what may be done from the run's state; with no run, every action on a run is off. A run
// being recorded cannot be opened, deleted, used as reference or exported. A damaged one with
// bytes can be opened and deleted, but not used as reference, exported or kept. A run with bytes
// but no frames can be opened, yet not exported.
void RunBrowser::selected()
{
    const RunInfo* run = selectedInfo();
    const bool recording =
        run && (run->capturePath == m_runs.currentRun() || run->state == RunState::Live);
    const bool damaged = run && run->state == RunState::Damaged;
    m_open->setEnabled(run && !recording && run->bytes > 0);
    m_reference->setEnabled(run && !recording && !damaged && run->frames > 0);
    m_export->setEnabled(m_reference->isEnabled());
    // The sidecar of a damaged run is left as it is; only the user removes it.
    m_keep->setEnabled(run && !damaged && run->state != RunState::Live);
    m_keep->setChecked(run && run->keep);
    m_delete->setEnabled(run && !recording);
    m_notes->setEnabled(m_keep->isEnabled());
    m_saveNotes->setEnabled(m_keep->isEnabled());
    // Text being typed is left alone when a new listing comes in; without a run the box is cleared
    // even then.
    if (!m_notes->hasFocus() || !run)
        m_notes->setPlainText(run ? run->notes : QString());
    m_state->setText(damaged ? run->damage : QString());
}

void RunBrowser::deleteSelected()
{
    const RunInfo* run = selectedInfo();
    if (!run)
        return;
    // Copied before the question, whose event loop can bring a new listing and leave the pointer
    // stale.
    const QString path = run->capturePath;
    const QString when = m_model.text(*run, RunTableModel::Start);
    const auto answer = QMessageBox::question(this, QCoreApplication::applicationName(),
                                              QString::fromLatin1(DeleteRunQuestion).arg(when));
    if (answer == QMessageBox::Yes)
        m_runs.remove(path);
}

void RunBrowser::exportWith(SaveDialog& dialog, const char* extension,
                            const std::function<ExportJob(const RunInfo&, const QString&)>& job)
{
    const RunInfo* run = selectedInfo();
    // The exports are public and can be called without the menu, so the button's state is checked
    // here as well.
    if (!run || !m_exports || !m_export->isEnabled())
        return;
    const RunInfo chosen = *run;
    try {
        if (!dialog.Execute())
            return;
        const QString out = forceExtension(dialog.FileName(), QString::fromLatin1(extension));
        const ExportJob started = job(chosen, out);
        // Held meanwhile, so that a run started from the bench view cannot remove it.
        m_runs.hold(chosen.capturePath);
        // Released by a destructor, so the hold ends on success, on cancel and on an exception.
        struct Release {
            RunHistoryControl& runs;
            QString path;
            ~Release() { runs.release(path); }
        } release{m_runs, chosen.capturePath};
        const QString label =
            QString::fromLatin1(ExportingRunText)
                .arg(m_model.text(chosen, RunTableModel::Start), readableFileName(out));
        // Cancelled, nothing is written and a file of that name stays as it was.
        if (withProgress(this, label, started.work) && started.finish)
            started.finish();
    } catch (const std::exception& error) {
        m_exports->reportError(QString::fromStdString(error.what()));
    }
}

void RunBrowser::exportCapture()
{
    if (!m_dialogs)
        return;
    exportWith(m_dialogs->capture, CaptureExtension, [](const RunInfo& run, const QString& out) {
        // The work takes copies of the path and the name, because it runs on another thread while
        // the listing may change. An empty finish means that nothing is left to do on the UI
        // thread.
        return ExportJob{[path = run.capturePath, out](const CaptureProgress& progress) {
                             return copyCapture(path, out, progress);
                         },
                         {}};
    });
}

void RunBrowser::exportReport()
{
    if (!m_dialogs)
        return;
    exportWith(m_dialogs->report, ReportExtension, [this](const RunInfo& run, const QString& out) {
        CaptureReportRequest request;
        request.capture = run.capturePath;
        request.output = out;
        request.sensorPos = positionOf(run);
        request.reference = m_exports->reference.fileName();
        request.notes = run.notes;
        // Decoded off the UI thread; painted on it, where the fonts and the PDF writer belong.
        auto plan =
            std::make_shared<CaptureReportPlan>(planCaptureReport(request, m_exports->store));
        // The plan is shared because work and finish are separate functions over one object:
        // decoding fills it, and painting reads the result.
        return ExportJob{[plan](const CaptureProgress& progress) {
                             return decodeCaptureReport(*plan, progress);
                         },
                         [this, plan] {
                             paintCaptureReport(*plan);
                             if (!plan->result.warnings.isEmpty())
                                 m_exports->reportError(plan->result.warnings.join(u'\n'));
                         }};
    });
}

void RunBrowser::exportStats()
{
    if (!m_dialogs)
        return;
    exportWith(
        m_dialogs->stats, StatsExportExtension, [this](const RunInfo& run, const QString& out) {
            // The curve is copied here on the UI thread, so that a reference changed during the
            // export does not touch the work. The pointer passed below is into the lambda's own
            // copy, or null when no reference is loaded.
            std::optional<ReferenceCurve> reference;
            if (const ReferenceCurve* curve = m_exports->reference.curve())
                reference = *curve;
            return ExportJob{[path = run.capturePath, position = positionOf(run), reference,
                              out](const CaptureProgress& progress) {
                                 return writeCaptureStatsCsv(path, position,
                                                             reference ? &*reference : nullptr, out,
                                                             progress);
                             },
                             {}};
        });
}

void RunBrowser::exportFrames()
{
    if (!m_dialogs)
        return;
    exportWith(m_dialogs->frames, StatsExportExtension, [](const RunInfo& run, const QString& out) {
        return ExportJob{[path = run.capturePath, position = positionOf(run),
                          out](const CaptureProgress& progress) {
                             return writeCaptureFramesCsv(path, position, out, progress);
                         },
                         {}};
    });
}
