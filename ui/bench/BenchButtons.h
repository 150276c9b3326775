// The bench view's row of buttons, large enough for a gloved finger: New run, Record / Stop
// recording (one button, as one key does both), the look, and Full screen / Leave full screen.
#pragma once

#include "ui/bench/BenchActions.h"
#include "ui/bench/BenchLook.h"

#include <QWidget>

class QToolButton;

// At scale 1, no button is less high than this, whatever the window's size.
constexpr int BenchButtonLeast = 48;

class BenchButtons : public QWidget {
    Q_OBJECT
public:
    explicit BenchButtons(QWidget* parent = nullptr);

    // The run and recording buttons trigger these actions and follow their enabling; none
    // given, they stay hidden.
    void setActions(const BenchActions& actions);
    void setLook(const BenchLook& look);
    // The full-screen button says what it does next.
    void setFullScreen(bool fullScreen);
    QSize minimumSizeHint() const override { return {0, BenchButtonLeast + 8}; }

    QToolButton* newRunButton() const { return m_newRun; }
    QToolButton* recordButton() const { return m_record; }
    QToolButton* lookButton() const { return m_look; }
    QToolButton* fullScreenButton() const { return m_fullScreen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The recording button takes the action a click would do now.
    void followRecording();
    void placeButtons();

    BenchActions m_actions;
    BenchLook m_colours = BenchLook::light();
    QToolButton* m_newRun;
    QToolButton* m_record;
    QToolButton* m_look;
    QToolButton* m_fullScreen;
};
