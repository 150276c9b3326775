// The STATS page: per bin from 1000 to 20000 rpm the number of frames and the spread of the
// advance and the delay, compared with the reference curve when one is loaded; the bin of the
// last frame highlighted, bins outside the tolerance marked, and a summary line below.
#pragma once

#include "core/AdvanceTable.h"
#include "core/ReferenceCurve.h"
#include "core/StatsReport.h"
#include "ui/widgets/TextGrid.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;

constexpr int StatsGridRows = GridRows;  // the header row and bins 10 to 200
// The highlight of the last frame's row (the style's orange), and the marking of rows outside
// the tolerance: a pale red ground and dark red text, with the mark after the difference.
constexpr QRgb CurrentRowRgb = 0xffff8c1a;
constexpr QRgb OutsideRowRgb = 0xffffd2d2;
constexpr QRgb OutsideTextRgb = 0xffb00000;

// The grid's texts plus, per row, whether it is the last frame's bin and whether it lies
// outside the tolerance.
class StatsGridModel : public TextGridModel {
    Q_OBJECT
public:
    StatsGridModel();

    void setRowMarks(int row, bool current, bool outside);
    bool isOutside(int row) const { return m_outside[row]; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rowChanged(int row);

    int m_current = -1;
    std::vector<bool> m_outside;
};

class StatsPage : public QWidget {
    Q_OBJECT
public:
    explicit StatsPage(QWidget* parent = nullptr);

    // Brings every row and the summary up to date with one reading of the table; reference is
    // null when none is loaded. A row whose bin has had no frame and no clear since it was last
    // written, with the same reference and tolerance, keeps its texts.
    void refresh(const TableReading& reading, const ReferenceCurve* reference, double tolerance);

    QString cellText(int column, int row) const { return m_model->text(column, row); }

    // The grid and the summary line are made when the page is first shown (or asked for):
    // until then the rows live in the model alone, and a window that never opens the page
    // pays for no table view, no header and no styling of them.
    TextGrid* grid();
    QLabel* summary();

    void setVisible(bool visible) override;

private:
    void build();

    StatsGridModel* m_model;
    TextGrid* m_grid = nullptr;
    QLabel* m_summary = nullptr;
    QString m_summaryText;
    // What the rows were last written from.
    std::vector<std::uint64_t> m_shownFrames;
    std::optional<std::uint64_t> m_shownClears;
    std::optional<ReferenceCurve> m_shownReference;
    double m_shownTolerance = -1;
};
