// The bench view's curve: the advance curve of the table reading (every bin with data, the
// reference and its band, the bins outside the tolerance), where the engine is now with a
// trail of the last seconds, and a readout of the bin under the mouse.
#pragma once

#include "core/AdvanceTable.h"
#include "core/BenchModel.h"
#include "core/BinCoverage.h"
#include "core/ReferenceCurve.h"
#include "ui/bench/BenchLook.h"
#include "ui/look/AdvancePlot.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class BenchCurve : public QWidget {
    Q_OBJECT
public:
    explicit BenchCurve(QWidget* parent = nullptr);

    // The tick's reading; reference null when none is loaded.
    void setReading(std::shared_ptr<const TableReading> reading, const ReferenceCurve* reference,
                    double tolerance);
    void setMarker(std::optional<BenchModel::Marker> marker, std::vector<HistoryPoint> trail);
    // Paced, what a reading changes is painted only at the next flushUpdates(): the view's
    // refresh, so that a tick's reading and the marker reach the screen in one paint.
    void setPaced(bool paced);
    void flushUpdates();
    void setLook(const BenchLook& look);
    // The frames a bin needs (thin bins hollow, the coverage shown and the bins still wanted
    // marked) and the curves' names while a run is the reference.
    void setExtras(const AdvancePlotExtras& extras);
    // "112 of 191 bins have 10 frames"; empty while no frames are needed.
    QString coverageText() const;

    // Where the point of the engine is drawn now, in this widget's pixels; nothing when none.
    std::optional<QPointF> markerPoint() const;
    const AdvancePlotFrame& frame() const { return m_frame; }
    // What the readout says for bin: rpm, frames, mean and sigma of the advance, and the
    // reference and the difference from it when there is one.
    QString readoutText(int bin) const;
    // The bin the readout is shown for; -1 when none.
    int hoveredBin() const { return m_hoverBin; }

    // The curve drawn whole, afresh, in one pass: what a paint shows.
    QImage wholePicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The range, the frame and the picture of everything that changes only with the reading.
    void rebuild();
    QRectF plotArea() const;
    CurveRange currentRange() const;
    QImage blankImage(const QSize& size) const;
    // What the picture shows of each bin.
    struct BinMark {
        bool drawn = false;
        double advance = 0;
        bool outside = false;
        bool thin = false;
        bool wanted = false;
        bool operator==(const BinMark&) const = default;
    };
    std::vector<BinMark> currentMarks() const;
    // The columns of the kept picture that the reading changes, in its frame.
    QRegion changedColumns() const;
    // Draws the changed columns of the kept picture again.
    void redrawChanged();
    QFont coverageFont(const AdvancePlotFrame& frame) const;
    QRect coverageTextBounds(const Coverage& coverage) const;
    // Asks for region to be painted: now, or at the next flushUpdates() when paced.
    void request(const QRegion& region);
    // The trail and the marker, over the picture; no text.
    void drawMoving(QPainter& painter, const AdvancePlotFrame& frame) const;
    void drawReadout(QPainter& painter, const AdvancePlotFrame& frame) const;
    // The coverage line and a mark under each bin still wanted.
    void drawCoverage(QPainter& painter, const AdvancePlotFrame& frame) const;
    Coverage currentCoverage() const;
    // What the trail and the marker cover now, in this widget's pixels.
    QRect movingBounds() const;

    std::shared_ptr<const TableReading> m_reading;
    std::optional<ReferenceCurve> m_reference;
    double m_tolerance = 0;
    AdvancePlotExtras m_extras;
    std::optional<BenchModel::Marker> m_marker;
    std::vector<HistoryPoint> m_trail;
    BenchLook m_look = BenchLook::light();
    AdvancePlotFrame m_frame;
    // Everything that changes only with the reading, the look and the size, kept between
    // paints; the moving parts are drawn over a copy of the part repainted.
    QImage m_picture;
    // The curve the kept picture shows, to tell whether a new reading changes it.
    std::vector<std::vector<CurvePoint>> m_pictureRuns;
    Coverage m_pictureCoverage;
    std::vector<BinMark> m_pictureMarks;
    // Columns of the kept picture to be drawn again before the next paint.
    QRegion m_changed;
    // What readings changed while paced, painted at the next flushUpdates().
    QRegion m_pending;
    bool m_paced = false;
    bool m_stale = true;
    int m_hoverBin = -1;
};
