#include "ui/runs/RunBrowser.h"

#include "core/ProcessState.h"
#include "core/UserError.h"
#include "storage/FileName.h"
#include "storage/RunExports.h"
#include "storage/StorageNames.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/report/CaptureReport.h"
#include "ui/report/ReportText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

inline constexpr auto CaptureCopyFilter = filterText("Capture", CaptureExtension);
inline constexpr auto PdfFilter = filterText("PDF", ReportExtension);
inline constexpr auto CsvFilter = filterText("CSV", StatsExportExtension);

constexpr int LiveFramesMs = 1000;

std::uint8_t positionOf(const RunInfo& run)
{
    return run.sensorPos >= 0 ? static_cast<std::uint8_t>(run.sensorPos) : DefaultSensorPos;
}

}  // namespace

RunBrowser::RunBrowser(QWidget* owner, RunHistoryControl& runs, const ReferenceCommands& reference,
                       const SettingsStore& store, DialogFolders& folders, Window window)
    : QDialog(owner),
      m_runs(runs),
      m_referenceInUse(reference),
      m_store(store),
      m_window(std::move(window)),
      m_model(this),
      m_captureDialog(this, QString::fromLatin1(CaptureCopyFilter.data()),
                      QStringLiteral("Export the run's capture")),
      m_reportDialog(this, QString::fromLatin1(PdfFilter.data()),
                     QStringLiteral("Export the run's report as PDF")),
      m_statsDialog(this, QString::fromLatin1(CsvFilter.data()),
                    QStringLiteral("Export the run's statistics")),
      m_framesDialog(this, QString::fromLatin1(CsvFilter.data()),
                     QStringLiteral("Export the run's frames"))
{
    setObjectName(QStringLiteral("RunBrowser"));
    setWindowTitle(QString::fromLatin1(RunBrowserCaption));
    m_captureDialog.keepFolderIn(folders, FileKind::Recording);
    m_reportDialog.keepFolderIn(folders, FileKind::Report);
    m_statsDialog.keepFolderIn(folders, FileKind::Statistics);
    m_framesDialog.keepFolderIn(folders, FileKind::Statistics);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("RunFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter: port, date, notes..."));
    m_filter->setClearButtonEnabled(true);

    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(&m_model);
    m_proxy->setSortRole(RunTableModel::SortRole);
    m_proxy->setFilterRole(RunTableModel::FilterRole);
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(m_filter, &QLineEdit::textChanged, m_proxy,
            [this](const QString& text) { m_proxy->setFilterFixedString(text); });

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("RunTable"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(RunTableModel::Start, Qt::DescendingOrder);
    m_view->verticalHeader()->hide();
    // A line of text each: fifty runs fit on a laptop's screen in two pages, not five.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->horizontalHeader()->setSectionResizeMode(RunTableModel::Notes, QHeaderView::Stretch);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { openSelected(); });

    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("RunDetails"));
    m_details->setWordWrap(true);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_open = button("OpenRun", "&Open");
    m_reference = button("UseAsReference", "Use as &reference");
    m_notes = button("EditNotes", "&Notes...");
    m_keep = button("KeepRun", "&Keep");
    m_keep->setCheckable(true);
    m_keep->setToolTip(QStringLiteral("A kept run is never removed to make room for new ones."));
    m_delete = button("DeleteRun", "&Delete...");
    m_export = button("ExportRun", "E&xport");
    auto* exports = new QMenu(m_export);
    exports->addAction(QStringLiteral("&Capture..."), this, [this] { exportCapture(); });
    exports->addAction(QStringLiteral("&Report as PDF..."), this, [this] { exportReport(); });
    exports->addAction(QStringLiteral("&Statistics CSV..."), this, [this] { exportStats(); });
    exports->addAction(QStringLiteral("&Frames CSV..."), this, [this] { exportFrames(); });
    m_export->setMenu(exports);
    auto* close = button("CloseRuns", "Close");
    connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(m_reference, &QPushButton::clicked, this, [this] { useSelectedAsReference(); });
    connect(m_notes, &QPushButton::clicked, this, [this] { editNotes(); });
    connect(m_keep, &QPushButton::clicked, this, [this](bool on) { setKept(on); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_open, m_reference, m_notes, m_keep, m_delete, m_export})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_details);
    layout->addLayout(buttons);
    resize(900, 480);

    m_liveFrames = new QTimer(this);
    m_liveFrames->setInterval(LiveFramesMs);
    connect(m_liveFrames, &QTimer::timeout, this,
            [this] { m_model.setCurrentFrames(m_runs.currentFrames()); });
    takeListing();
}

void RunBrowser::showRuns()
{
    takeListing();
    m_runs.refresh();
    m_liveFrames->start();
    show();
    raise();
    activateWindow();
}

void RunBrowser::takeListing()
{
    const QString keep = selected();
    m_model.setRuns(m_runs.listed(), m_runs.currentRun(), m_runs.currentFrames());
    m_view->resizeColumnsToContents();
    if (keep.isEmpty() || !select(keep))
        updateButtons();
}

const RunInfo* RunBrowser::selectedRun() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return &m_model.run(m_proxy->mapToSource(rows.front()).row());
}

QString RunBrowser::selected() const
{
    const RunInfo* run = selectedRun();
    return run ? run->capturePath : QString();
}

bool RunBrowser::select(const QString& capturePath)
{
    const int row = m_model.rowOf(capturePath);
    const QModelIndex at = row < 0 ? QModelIndex() : m_proxy->mapFromSource(m_model.index(row, 0));
    if (!at.isValid())
        return false;
    m_view->selectRow(at.row());
    m_view->scrollTo(at);
    updateButtons();
    return true;
}

void RunBrowser::updateButtons()
{
    const RunInfo* run = selectedRun();
    const bool live = run && (run->state == RunState::Live ||
                              run->capturePath == m_runs.currentRun());
    const bool readable = run && !live && run->state != RunState::Damaged;
    // Notes and the keep mark belong in an ended run's sidecar.
    const bool ended = readable && run->state == RunState::Sound;
    for (QPushButton* b : {m_open, m_reference, m_export})
        b->setEnabled(readable);
    m_notes->setEnabled(ended);
    m_keep->setEnabled(ended);
    m_keep->setChecked(run && run->kept);
    m_delete->setEnabled(run && !live);
    if (!run)
        m_details->setText(QStringLiteral("%1 runs kept in %2")
                               .arg(m_model.rowCount())
                               .arg(QDir::toNativeSeparators(m_runs.folder())));
    else if (run->state == RunState::Damaged)
        m_details->setText(run->damage);
    else
        m_details->setText(run->notes.isEmpty() ? QDir::toNativeSeparators(run->capturePath)
                                                : run->notes);
}

void RunBrowser::guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        m_window.reportError(QString::fromStdString(error.what()));
    }
}

void RunBrowser::openSelected()
{
    if (const RunInfo* run = selectedRun(); run && m_open->isEnabled())
        m_window.open(run->capturePath);
}

void RunBrowser::useSelectedAsReference()
{
    if (const RunInfo* run = selectedRun(); run && m_reference->isEnabled())
        m_window.useAsReference(run->capturePath);
}

void RunBrowser::editNotes()
{
    const RunInfo* run = selectedRun();
    if (!run || !m_notes->isEnabled())
        return;
    const QString path = run->capturePath;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RunNotes"));
    dialog.setWindowTitle(QString::fromLatin1(RunNotesCaption));
    auto* edit = new QPlainTextEdit(run->notes, &dialog);
    edit->setObjectName(QStringLiteral("RunNotesText"));
    edit->setTabChangesFocus(true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromLatin1(RunNotesLabel), &dialog));
    layout->addWidget(edit);
    layout->addWidget(box);
    dialog.resize(480, 240);
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded([&] {
        setRunNotes(path, edit->toPlainText());
        // Shown at once; the listing brings the same from the sidecar.
        RunInfo changed = m_model.run(m_model.rowOf(path));
        changed.notes = edit->toPlainText();
        m_model.replace(changed);
        updateButtons();
        m_runs.refresh();
    });
}

void RunBrowser::setKept(bool kept)
{
    const RunInfo* run = selectedRun();
    if (!run || !m_keep->isEnabled())
        return;
    RunInfo changed = *run;
    guarded([&] {
        setRunKept(changed.capturePath, kept);
        changed.kept = kept;
        m_model.replace(changed);
        m_runs.refresh();
    });
    updateButtons();
}

void RunBrowser::deleteSelected()
{
    const RunInfo* run = selectedRun();
    if (!run || !m_delete->isEnabled())
        return;
    const QString path = run->capturePath;
    if (!m_window.confirm(
            QString::fromLatin1(DeleteRunText).arg(m_model.text(*run, RunTableModel::Start))))
        return;
    guarded([&] {
        deleteRun(path);
        m_model.remove(path);
        updateButtons();
        m_runs.refresh();
    });
}

void RunBrowser::exportWith(SaveDialog& dialog, const char* extension,
                            const std::function<void(const RunInfo&, const QString&)>& write)
{
    const RunInfo* run = selectedRun();
    if (!run || !m_export->isEnabled())
        return;
    const RunInfo chosen = *run;
    guarded([&] {
        if (!dialog.Execute())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        write(chosen, forceExtension(dialog.FileName(), QString::fromLatin1(extension)));
    });
}

void RunBrowser::exportCapture()
{
    exportWith(m_captureDialog, CaptureExtension,
               [](const RunInfo& run, const QString& out) { copyCapture(run.capturePath, out); });
}

void RunBrowser::exportReport()
{
    exportWith(m_reportDialog, ReportExtension, [this](const RunInfo& run, const QString& out) {
        CaptureReportRequest request;
        request.capture = run.capturePath;
        request.output = out;
        request.sensorPos = positionOf(run);
        request.reference = m_referenceInUse.fileName();
        request.notes = run.notes;
        const CaptureReportResult result = writeCaptureReport(request, m_store);
        if (!result.warnings.isEmpty())
            m_window.reportError(result.warnings.join(u'\n'));
    });
}

void RunBrowser::exportStats()
{
    exportWith(m_statsDialog, StatsExportExtension, [this](const RunInfo& run, const QString& out) {
        writeCaptureStatsCsv(run.capturePath, positionOf(run), m_referenceInUse.curve(), out);
    });
}

void RunBrowser::exportFrames()
{
    exportWith(m_framesDialog, StatsExportExtension, [](const RunInfo& run, const QString& out) {
        writeCaptureFramesCsv(run.capturePath, positionOf(run), out);
    });
}
