// The bench view's time strip: the speed and the advance of the last 30 seconds against time,
// the newest on the right, a pause in the frames leaving a gap; or, for a capture, over the
// capture's frames from the first to the last.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

class BenchStrip : public QWidget {
    Q_OBJECT
public:
    explicit BenchStrip(QWidget* parent = nullptr);

    // The history and the clock's seconds at its right edge.
    void setHistory(const std::deque<HistoryPoint>& history, double now);
    // A capture's points, each point's seconds its frame's number, over frames 1 to frames.
    void setFrames(const std::vector<HistoryPoint>& points, std::uint64_t frames);
    // The seconds (or the frame) at the right edge, as last set.
    double now() const { return m_now; }
    bool showsFrames() const { return m_frames; }
    const std::deque<HistoryPoint>& history() const { return m_history; }
    void setLook(const BenchLook& look);

    // The strip drawn whole, afresh, in one pass: what a paint shows.
    QImage wholePicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Span {
        double low = 0;
        double high = 1;
        bool operator==(const Span&) const = default;
    };
    // Where everything lies for the present size and history.
    struct Layout {
        QFont font;
        double labelWidth = 0;
        QRectF plot;
        double lineWidth = 2;
        // Where the scales' ends and the newest point lie: inside the frame by twice a line's
        // width, so a value at the top or the bottom of its scale is never drawn on the frame.
        QRectF series;
        bool drawable = false;  // room for a plot at all
        Span rpm;
        Span advance;
    };
    Layout layout() const;
    // The background, the time grid, the frame and the labels.
    void drawBackground(QPainter& painter, const Layout& at) const;
    // The two series over the background; no text.
    void drawSeries(QPainter& painter, const Layout& at) const;
    // How much the strip spans, in seconds or frames, and where the grid's labels go.
    double extent() const;
    QImage blankImage() const;

    std::deque<HistoryPoint> m_history;
    double m_now = 0;
    bool m_frames = false;  // the points are a capture's frames, not seconds
    BenchLook m_look = BenchLook::light();
};
