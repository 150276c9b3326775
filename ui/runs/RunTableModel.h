// The kept runs as a table for the run browser: one row per run of the latest listing, the
// columns the browser shows, and what sorting and filtering read of each.
#pragma once

#include "storage/RunFolder.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

class RunTableModel : public QAbstractTableModel {
public:
    enum Column { Start, Duration, Port, Frames, Speeds, Sensor, Notes, State, Columns };
    // What sorting reads: the start as a time, the figures as numbers.
    static constexpr int SortRole = Qt::UserRole;
    // What filtering reads: the whole notes, not only their first line.
    static constexpr int FilterRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // The runs as listed, newest first; current is the run being recorded here, shown with
    // the frames it holds so far.
    void setRuns(std::vector<RunInfo> runs, const QString& current, std::uint64_t currentFrames);
    // The frames of the run being recorded, as they grow.
    void setCurrentFrames(std::uint64_t frames);

    const RunInfo& run(int row) const { return m_runs[std::size_t(row)]; }
    // The row of the run with that capture; -1 when it is not listed.
    int rowOf(const QString& capturePath) const;
    // What the column shows of run.
    QString text(const RunInfo& run, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<RunInfo> m_runs;
    QString m_current;
};
