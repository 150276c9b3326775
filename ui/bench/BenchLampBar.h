// The bench view's top line: the link lamp (green, amber, red, or blue for a capture) with its
// word, the port's or capture's name and the frames per second, and the buttons for the look
// and for full screen.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"

#include <QWidget>

class QToolButton;

class BenchLampBar : public QWidget {
    Q_OBJECT
public:
    explicit BenchLampBar(QWidget* parent = nullptr);

    void setLamp(const LampView& lamp);
    void setLook(const BenchLook& look);
    // The full-screen button says what it does next.
    void setFullScreen(bool fullScreen);
    const LampView& lamp() const { return m_lamp; }

    QToolButton* lookButton() const { return m_lookButton; }
    QToolButton* fullScreenButton() const { return m_fullScreenButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    LampView m_lamp;
    BenchLook m_look = BenchLook::light();
    QToolButton* m_lookButton;
    QToolButton* m_fullScreenButton;
};
