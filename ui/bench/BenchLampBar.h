// The bench view's top line: the link lamp (green, amber, red, or blue for a capture) with its
// word, the port's or capture's name and the frames per second, in letters read from a couple
// of metres.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

class BenchLampBar : public QWidget {
    Q_OBJECT
public:
    explicit BenchLampBar(QWidget* parent = nullptr);

    void setLamp(const LampView& lamp);
    void setLook(const BenchLook& look);
    const LampView& lamp() const { return m_lamp; }
    // The pixel size of the word's and the details' letters now.
    int letterPixels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the parts of a lamp's line lie.
    struct Places {
        double margin = 0;
        QRectF lamp;
        double wordLeft = 0;
        double sourceLeft = 0;
        double sourceRight = 0;
        bool sourceShortened = false;  // the source does not fit and is drawn shortened
        QRectF rate;
    };
    Places placesOf(const LampView& lamp) const;

    LampView m_lamp;
    // The word's letters and the details', sized with the bar.
    QFont m_wordFont;
    QFont m_detailFont;
    BenchLook m_look = BenchLook::light();
};
