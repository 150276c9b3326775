// The bench view's top line: the link lamp (green, amber, red, or blue for a capture) with its
// word, the port's or capture's name and the frames per second, in letters read from a couple
// of metres.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"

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

private:
    LampView m_lamp;
    BenchLook m_look = BenchLook::light();
};
