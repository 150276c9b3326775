/*
 * Lays out a strip of four buttons: run control on the left, the look and full-screen switches on
 * the right. The two run buttons stay hidden until setActions binds them to the menu's own
 * actions, whose enabling and triggering they then share. Whatever changes a button's text, its
 * style or the strip's size ends in placeButtons, because widths follow the text.
 */
#include "ui/bench/BenchButtons.h"

#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

// Without focus, a click leaves the keyboard where it was, so key presses keep going to the view.
QToolButton* button(QWidget* parent, const char* name)
{
    auto* made = new QToolButton(parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setFocusPolicy(Qt::NoFocus);
    made->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return made;
}

}  // namespace

BenchButtons::BenchButtons(QWidget* parent)
    : QWidget(parent),
      m_newRun(button(this, "BenchNewRunButton")),
      m_record(button(this, "BenchRecordButton")),
      m_look(button(this, "BenchLookButton")),
      m_fullScreen(button(this, "BenchFullScreenButton"))
{
    // paintEvent fills the whole rectangle, so Qt need not erase the background first; a partial
    // fill would leave stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_look->setCheckable(true);
    m_look->setToolTip(QStringLiteral("Light or dark look (Ctrl+D)"));
    m_fullScreen->setText(QStringLiteral("Full screen"));
    m_fullScreen->setToolTip(QStringLiteral("Full screen and back (F11, Esc)"));
    m_newRun->hide();
    m_record->hide();
    setLook(m_colours);
}

void BenchButtons::setActions(const BenchActions& actions)
{
    m_actions = actions;
    // The buttons' words; the menu shows the actions' own texts, which stay as they are.
    if (actions.newRun) {
        actions.newRun->setIconText(QStringLiteral("New run"));
        m_newRun->setDefaultAction(actions.newRun);
        m_newRun->show();
    }
    if (actions.record && actions.stopRecording) {
        actions.record->setIconText(QStringLiteral("Record"));
        actions.stopRecording->setIconText(QStringLiteral("Stop recording"));
        // The changed signal reports only later changes, hence the direct call below for the
        // present state.
        connect(actions.stopRecording, &QAction::changed, this, &BenchButtons::followRecording);
        followRecording();
        m_record->show();
    }
    placeButtons();
}

// The enabled state of stopRecording decides which action the one button carries; with both
// disabled it shows record, greyed. Changes that leave the choice as it was return early, without
// a new layout.
void BenchButtons::followRecording()
{
    QAction* now =
        m_actions.stopRecording->isEnabled() ? m_actions.stopRecording : m_actions.record;
    if (m_record->defaultAction() == now)
        return;
    m_record->setDefaultAction(now);
    placeButtons();
}

void BenchButtons::setLook(const BenchLook& look)
{
    m_colours = look;
    m_look->setChecked(look.isDark);
    // The text names the look a press leads to, not the current one.
    m_look->setText(look.isDark ? QStringLiteral("Light look") : QStringLiteral("Dark look"));
    const QString sheet =
        QStringLiteral(
            "QToolButton { color: %1; background: %2; border: 2px solid %3;"
            " border-radius: 6px; padding: 2px 16px; }"
            " QToolButton:disabled { color: %3; }"
            " QToolButton:pressed { background: %4; }")
            .arg(look.text.name(), look.background.name(), look.dimText.name(), look.panel.name());
    for (QToolButton* b : {m_newRun, m_record, m_look, m_fullScreen})
        b->setStyleSheet(sheet);
    placeButtons();
    update();
}

void BenchButtons::setFullScreen(bool fullScreen)
{
    m_fullScreen->setText(fullScreen ? QStringLiteral("Leave full screen")
                                     : QStringLiteral("Full screen"));
    placeButtons();
}

void BenchButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// For a height of 72, if BenchButtonLeast is at most 64: buttons 64 high, margin 4, font 26
// pixels, least width 192. The font is set first because sizeHint depends on it.
void BenchButtons::placeButtons()
{
    const int h = height();
    const int buttonHeight = std::max(BenchButtonLeast, h - 8);
    const int margin = std::max(4, (h - buttonHeight) / 2);
    QFont font = benchFont(std::max(16, static_cast<int>(buttonHeight * 0.42)), true);
    for (QToolButton* b : {m_newRun, m_record, m_look, m_fullScreen})
        b->setFont(font);
    // The run's buttons on the left, where the figures' readers stand; the view's own right.
    int left = margin * 2;
    for (QToolButton* b : {m_newRun, m_record}) {
        // isHidden is true only for a button hidden explicitly, so the layout also works before
        // the window is shown; isVisible would be false for all of them then.
        if (b->isHidden())
            continue;
        const int w = std::max(b->sizeHint().width(), buttonHeight * 3);
        b->setGeometry(left, margin, w, buttonHeight);
        left += w + margin * 2;
    }
    int right = width() - margin * 2;
    // Placed from the right edge inwards, so full screen is outermost.
    for (QToolButton* b : {m_fullScreen, m_look}) {
        const int w = std::max(b->sizeHint().width(), buttonHeight * 3);
        b->setGeometry(right - w, margin, w, buttonHeight);
        right -= w + margin * 2;
    }
}

void BenchButtons::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_colours.panel);
}
