/*
 * Holds the latest listing as a flat table and gives each cell in several forms. text() is what
 * the user sees; data() returns that for display, typed values for sorting and the full notes for
 * filtering, so the proxy orders numbers as numbers. setRuns replaces all rows in a reset, and
 * setCurrentFrames then changes one cell as recording goes on.
 */
#include "ui/runs/RunTableModel.h"

#include <QStringList>

#include <limits>

namespace {

// In the order of the Column enum, by which headerData indexes it.
constexpr const char* Headers[RunTableModel::Columns] = {"Start", "Duration", "Port",  "Frames",
                                                         "RPM",   "Sensor",   "Notes", "State"};

// Parts are joined in a fixed order: a kept run that is 40 percent read gives "being read, 40%,
// kept". A negative percentage leaves the figure out.
QString stateText(const RunInfo& run, bool current)
{
    QStringList parts;
    if (current || run.state == RunState::Live)
        parts << QStringLiteral("recording");
    if (run.state == RunState::Unmended)
        parts << (run.readPercent < 0 ? QStringLiteral("being read")
                                      : QStringLiteral("being read, %1%").arg(run.readPercent));
    if (run.state == RunState::Damaged)
        parts << QStringLiteral("damaged");
    if (run.keep)
        parts << QStringLiteral("kept");
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void RunTableModel::setRuns(std::vector<RunInfo> runs, const QString& current,
                            std::uint64_t currentFrames)
{
    beginResetModel();
    m_runs = std::move(runs);
    m_current = current;
    // The listing's own count for the run being recorded is replaced by the live one, inside the
    // reset, so that views do not see the old figure.
    for (RunInfo& run : m_runs)
        if (run.capturePath == m_current)
            run.frames = currentFrames;
    endResetModel();
}

// One cell is announced instead of a reset, which would cost the view its selection. An unchanged
// count is not announced, so it causes no new sorting.
void RunTableModel::setCurrentFrames(std::uint64_t frames)
{
    const int row = m_current.isEmpty() ? -1 : rowOf(m_current);
    if (row < 0 || m_runs[std::size_t(row)].frames == frames)
        return;
    m_runs[std::size_t(row)].frames = frames;
    Q_EMIT dataChanged(index(row, Frames), index(row, Frames));
}

int RunTableModel::rowOf(const QString& capturePath) const
{
    for (std::size_t i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].capturePath == capturePath)
            return int(i);
    return -1;
}

// Cells have no children, so a valid parent has no rows.
int RunTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_runs.size());
}

int RunTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QString RunTableModel::text(const RunInfo& run, int column) const
{
    switch (column) {
        case Start:
            return run.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case Duration:
            return run.state == RunState::Damaged ? QString() : run.durationText();
        case Port:
            return run.port;
        case Frames:
            // A damaged run shows a count only if it has frames; any other run with none shows
            // "0".
            return run.state != RunState::Damaged || run.frames > 0 ? QString::number(run.frames)
                                                                    : QString();
        case Speeds:
            return run.frames > 0 && run.minRpm > 0
                       ? QStringLiteral("%1-%2").arg(run.minRpm).arg(run.maxRpm)
                       : QString();
        case Sensor:
            return run.sensorPos >= 0 ? QStringLiteral("%1°").arg(run.sensorPos) : QString();
        case Notes:
            return run.notes.section(u'\n', 0, 0);
        case State:
            return stateText(run, run.capturePath == m_current);
        default:
            return {};
    }
}

QVariant RunTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RunInfo& run = m_runs[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return text(run, index.column());
        case Qt::ToolTipRole:
            if (run.state == RunState::Damaged)
                return run.damage;
            return index.column() == Notes && !run.notes.isEmpty() ? QVariant(run.notes)
                                                                   : QVariant();
        case Qt::TextAlignmentRole:
            if (index.column() == Frames || index.column() == Duration)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case SortRole:
            // As text, 1000 frames would come before 200. The columns not named here sort by their
            // shown text.
            switch (index.column()) {
                case Start:
                    return run.start;
                case Duration:
                    // A run that has not ended has no length yet and sorts above every finished
                    // one.
                    return run.ended() ? run.start.secsTo(run.end)
                                       : std::numeric_limits<qint64>::max();
                case Frames:
                    return QVariant::fromValue(run.frames);
                case Speeds:
                    return run.maxRpm;
                case Sensor:
                    return run.sensorPos;
                default:
                    return text(run, index.column());
            }
        case FilterRole:
            // A word on the third line of the notes thus finds a run whose cell shows just the
            // first.
            return index.column() == Notes ? run.notes : text(run, index.column());
        default:
            return {};
    }
}

QVariant RunTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns)
        return {};
    return QString::fromLatin1(Headers[section]);
}
