// The bench view's time strip: the speed and the advance of the last 30 seconds against time,
// the newest on the right; a pause in the frames leaves a gap.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"

#include <QWidget>

#include <deque>

class BenchStrip : public QWidget {
    Q_OBJECT
public:
    explicit BenchStrip(QWidget* parent = nullptr);

    // The history and the clock's seconds at its right edge.
    void setHistory(const std::deque<HistoryPoint>& history, double now);
    void setLook(const BenchLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<HistoryPoint> m_history;
    double m_now = 0;
    BenchLook m_look = BenchLook::light();
};
