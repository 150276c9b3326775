#include "ui/runs/RunBrowser.h"

#include "storage/RunFolder.h"
#include "ui/commands/RunHistoryControl.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* StartFormat = "yyyy-MM-dd HH:mm:ss";

QString stateText(const RunInfo& run, bool current)
{
    QStringList parts;
    if (current || run.state == RunState::Live)
        parts << QStringLiteral("recording");
    if (run.state == RunState::Unmended)
        parts << QStringLiteral("being read");
    if (run.state == RunState::Damaged)
        parts << QStringLiteral("damaged");
    if (run.keep)
        parts << QStringLiteral("kept");
    return parts.join(QStringLiteral(", "));
}

QStringList cellsOf(const RunInfo& run, bool current)
{
    const bool figures = run.state != RunState::Damaged || run.frames > 0;
    return {run.start.toLocalTime().toString(QString::fromLatin1(StartFormat)),
            run.state == RunState::Damaged ? QString() : run.durationText(),
            run.port,
            figures ? QString::number(run.frames) : QString(),
            run.frames > 0 && run.minRpm > 0
                ? QStringLiteral("%1-%2").arg(run.minRpm).arg(run.maxRpm)
                : QString(),
            run.sensorPos >= 0 ? QStringLiteral("%1°").arg(run.sensorPos) : QString(),
            run.notes.section(u'\n', 0, 0),
            stateText(run, current)};
}

}  // namespace

RunBrowser::RunBrowser(RunHistoryControl& runs, QWidget* parent) : QDialog(parent), m_runs(runs)
{
    setObjectName(QStringLiteral("RunBrowser1"));
    setWindowTitle(QString::fromLatin1(RunBrowserTitle));
    m_table = new QTableWidget(0, RunBrowserColumns, this);
    QStringList headers;
    for (const char* header : RunBrowserHeaders)
        headers << QString::fromLatin1(header);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_open = new QPushButton(QString::fromLatin1(OpenRunText), this);
    m_reference = new QPushButton(QString::fromLatin1(UseAsReferenceText), this);
    m_reference->hide();  // until the hook is given
    m_keep = new QPushButton(QString::fromLatin1(KeepRunText), this);
    m_keep->setCheckable(true);
    m_delete = new QPushButton(QString::fromLatin1(DeleteRunText), this);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Engine, customer, what was changed"));
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    m_saveNotes = new QPushButton(QString::fromLatin1(SaveNotesText), this);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    auto* close = new QDialogButtonBox(this);
    close->addButton(QString::fromLatin1(CloseBrowserText), QDialogButtonBox::RejectRole);

    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {m_open, m_reference, m_keep, m_delete})
        actions->addWidget(button);
    actions->addStretch();
    auto* notesRow = new QHBoxLayout;
    notesRow->addWidget(m_notes, 1);
    notesRow->addWidget(m_saveNotes, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(actions);
    layout->addWidget(m_state);
    layout->addLayout(notesRow);
    layout->addWidget(close);
    resize(820, 480);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RunBrowser::selected);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { m_open->click(); });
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
    connect(m_keep, &QPushButton::clicked, this, [this](bool keep) {
        if (const RunInfo* run = selectedInfo())
            m_runs.annotate(run->capturePath, run->notes, keep);
    });
    connect(m_saveNotes, &QPushButton::clicked, this, [this] {
        if (const RunInfo* run = selectedInfo())
            m_runs.annotate(run->capturePath, m_notes->toPlainText(), run->keep);
    });
    connect(m_delete, &QPushButton::clicked, this, &RunBrowser::deleteSelected);
    // Hidden, it leaves the listings alone: ten thousand rows cost the UI thread a moment each.
    m_runs.setListed([this] {
        if (isVisible())
            fill();
    });
}

void RunBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fill();
    m_runs.refresh();
}

void RunBrowser::setUseAsReference(std::function<void(const QString&)> use)
{
    m_useAsReference = std::move(use);
    m_reference->setVisible(bool(m_useAsReference));
    selected();
}

QString RunBrowser::selectedRun() const
{
    const QList<QTableWidgetItem*> items = m_table->selectedItems();
    return items.isEmpty() ? QString()
                           : m_table->item(items.front()->row(), 0)->data(Qt::UserRole).toString();
}

void RunBrowser::selectRun(const QString& capturePath)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->data(Qt::UserRole).toString() == capturePath) {
            m_table->selectRow(row);
            return;
        }
    }
}

const RunInfo* RunBrowser::selectedInfo() const
{
    const QString path = selectedRun();
    for (const RunInfo& run : m_runs.listed()) {
        if (run.capturePath == path)
            return &run;
    }
    return nullptr;
}

void RunBrowser::fill()
{
    const QString selection = selectedRun();
    const QString current = m_runs.currentRun();
    const std::vector<RunInfo>& runs = m_runs.listed();
    const QSignalBlocker quiet(m_table);
    m_table->setRowCount(int(runs.size()));
    for (int row = 0; row < int(runs.size()); ++row) {
        const RunInfo& run = runs[std::size_t(row)];
        const QStringList cells = cellsOf(run, run.capturePath == current);
        for (int column = 0; column < RunBrowserColumns; ++column) {
            QTableWidgetItem* item = m_table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(row, column, item);
            }
            item->setText(cells[column]);
            if (column == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_table->item(row, 0)->setData(Qt::UserRole, run.capturePath);
        m_table->item(row, RunBrowserColumns - 1)->setToolTip(run.damage);
    }
    m_table->clearSelection();
    selectRun(selection);
    selected();
}

void RunBrowser::selected()
{
    const RunInfo* run = selectedInfo();
    const bool recording =
        run && (run->capturePath == m_runs.currentRun() || run->state == RunState::Live);
    const bool damaged = run && run->state == RunState::Damaged;
    m_open->setEnabled(run && !recording && run->bytes > 0);
    m_reference->setEnabled(run && !recording && !damaged && run->frames > 0);
    // The sidecar of a damaged run is left as it is; only the user removes it.
    m_keep->setEnabled(run && !damaged && run->state != RunState::Live);
    m_keep->setChecked(run && run->keep);
    m_delete->setEnabled(run && !recording);
    m_notes->setEnabled(m_keep->isEnabled());
    m_saveNotes->setEnabled(m_keep->isEnabled());
    if (!m_notes->hasFocus() || !run)
        m_notes->setPlainText(run ? run->notes : QString());
    m_state->setText(damaged ? run->damage : QString());
}

void RunBrowser::deleteSelected()
{
    const RunInfo* run = selectedInfo();
    if (!run)
        return;
    const QString path = run->capturePath;
    const QString when = run->start.toLocalTime().toString(QString::fromLatin1(StartFormat));
    const auto answer = QMessageBox::question(this, QCoreApplication::applicationName(),
                                              QString::fromLatin1(DeleteRunQuestion).arg(when));
    if (answer == QMessageBox::Yes)
        m_runs.remove(path);
}
