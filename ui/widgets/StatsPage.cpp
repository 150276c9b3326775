#include "ui/widgets/StatsPage.h"

#include "core/CellText.h"
#include "ui/look/Fonts.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 24;
constexpr int SummaryHeight = 30;
constexpr int SummaryPixelSize = 17;
// RPM, Frames, Mean, Min, Max, sigma, Delay uS, Ref, Diff: wide enough for "20000", "-12.3",
// "-32768" and "+12.3 !" in the page's font.
constexpr int ColumnWidths[StatsColumns] = {76, 84, 76, 66, 66, 60, 100, 62, 104};

// Holds the summary line at its own size. The line's text changes on every tick, and a label
// in the page's layout would announce a new size hint each time: the page, the page stack and
// the tab widget would lay themselves out again, and the tab widget then repaints everything
// on it, every cell of the grid included. Here the hint stops at a box of fixed height that
// places its label itself.
class SummaryBox : public QWidget {
public:
    SummaryBox(QLabel* label, QWidget* parent) : QWidget(parent), m_label(label)
    {
        label->setParent(this);
        setFixedHeight(SummaryHeight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {0, SummaryHeight}; }
    QSize minimumSizeHint() const override { return {0, SummaryHeight}; }

protected:
    void resizeEvent(QResizeEvent*) override { m_label->setGeometry(rect()); }

private:
    QLabel* m_label;
};

}  // namespace

StatsGridModel::StatsGridModel()
    : TextGridModel(StatsColumns, StatsGridRows), m_outside(StatsGridRows, false)
{
}

void StatsGridModel::setRowMarks(int row, bool current, bool outside)
{
    if (row <= 0 || row >= StatsGridRows)
        return;
    const bool wasCurrent = m_current == row;
    if (current && !wasCurrent) {
        const int before = m_current;
        m_current = row;
        rowChanged(before);
    } else if (!current && wasCurrent) {
        m_current = -1;
    }
    if (current != wasCurrent || outside != m_outside[row]) {
        m_outside[row] = outside;
        rowChanged(row);
    }
}

void StatsGridModel::rowChanged(int row)
{
    if (row <= 0 || row >= StatsGridRows)
        return;
    Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, StatsColumns - 1),
                       {Qt::BackgroundRole, Qt::ForegroundRole});
}

QVariant StatsGridModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
        const int row = index.row() + 1;
        if (role == Qt::BackgroundRole && m_current == row)
            return QBrush(QColor::fromRgb(CurrentRowRgb));
        if (m_outside[row])
            return QBrush(
                QColor::fromRgb(role == Qt::BackgroundRole ? OutsideRowRgb : OutsideTextRgb));
    }
    return TextGridModel::data(index, role);
}

StatsPage::StatsPage(QWidget* parent)
    : QWidget(parent), m_model(new StatsGridModel), m_shownFrames(StatsGridRows, 0)
{
    m_model->setParent(this);
    for (int column = 0; column < StatsColumns; ++column)
        m_model->setText(column, 0, QString::fromUtf8(StatsHeaders[column]));
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        m_model->setText(StatsRpm, gridRowOfBin(bin), rpmText(bin));
}

void StatsPage::setVisible(bool visible)
{
    // Made while the page is still hidden, so that they are shown, laid out and painted with
    // it in this very step.
    if (visible)
        build();
    QWidget::setVisible(visible);
}

TextGrid* StatsPage::grid()
{
    build();
    return m_grid;
}

QLabel* StatsPage::summary()
{
    build();
    return m_summary;
}

void StatsPage::build()
{
    if (m_grid)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_grid = new TextGrid(m_model, this);
    m_grid->setObjectName(QStringLiteral("StatsGrid"));
    m_grid->setFont(captionFont());
    m_grid->setDefaultRowHeight(RowHeight);
    for (int column = 0; column < StatsColumns; ++column)
        m_grid->horizontalHeader()->resizeSection(column, ColumnWidths[column]);
    layout->addWidget(m_grid);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("StatsSummary"));
    QFont font = captionFont();
    font.setPixelSize(SummaryPixelSize);
    m_summary->setFont(font);
    m_summary->setFixedHeight(SummaryHeight);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_summary->setContentsMargins(6, 0, 6, 0);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setText(m_summaryText);
    layout->addWidget(new SummaryBox(m_summary, this));
}

void StatsPage::refresh(const TableReading& reading, const ReferenceCurve* reference,
                        double tolerance)
{
    const bool sameReference =
        reference ? m_shownReference && *m_shownReference == *reference : !m_shownReference;
    const bool sameContext =
        m_shownClears == reading.clears && sameReference && m_shownTolerance == tolerance;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        const int row = gridRowOfBin(bin);
        const BinStats& stats = reading.stats[bin];
        bool outside = m_model->isOutside(row);
        if (!sameContext || stats.frames != m_shownFrames[row]) {
            const StatsRow texts = statsRowOf(bin, stats, reference, tolerance);
            for (int column = StatsFrames; column < StatsColumns; ++column)
                m_model->setText(column, row, texts.texts[column]);
            outside = texts.outside;
            m_shownFrames[row] = stats.frames;
        }
        m_model->setRowMarks(row, bin == reading.lastBin, outside);
    }
    m_shownClears = reading.clears;
    if (!sameReference)
        m_shownReference = reference ? std::optional<ReferenceCurve>(*reference) : std::nullopt;
    m_shownTolerance = tolerance;
    m_summaryText = QString::fromUtf8(statsSummaryText(reading, reference, tolerance));
    if (m_summary)
        m_summary->setText(m_summaryText);
}
