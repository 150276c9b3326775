// The status panel along the bottom of the main window (Panel1): a label that paints every
// pixel of its rectangle itself, so that a new caption, up to 87 a second, repaints the panel
// alone and not the window behind it, and that paints new captions at the screen's pace: a
// caption after a quiet spell at once, faster ones at most once per screen refresh, always the
// newest.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QTimer>

#include <chrono>

class StatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(const QString& text, QWidget* parent = nullptr);

    // Sets the caption (text() is it from now on). On screen it is painted before returning
    // when no caption was painted within the last pace; otherwise once that pace has passed,
    // as the newest caption set by then.
    void showCaption(const QString& text);

    // The caption whose pixels the panel shows; it trails text() while a paint is due.
    const QString& shownCaption() const { return m_shown; }
    bool paintDue() const { return m_paceTimer.isActive(); }

    // The least time between the paints of two captions: one refresh of the panel's screen
    // unless set otherwise.
    std::chrono::nanoseconds pace() const;
    void setPace(std::chrono::nanoseconds pace);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Opaque exactly while a style sheet gives the panel a background of its own, which
    // paintEvent then draws; otherwise the window behind it shows through as for any label.
    void updateOpacity();
    // Lays the shown caption out once for all its paints: where it goes and what it can cover.
    void layOutShown();
    // Paints text() where the shown caption and it lie.
    void paintCaption();

    // Written and read on the UI thread only, as all of the panel.
    QString m_shown;
    QTextLayout m_shownText;  // m_shown shaped for the panel's font, while m_laidOut
    QPointF m_shownAt;        // where QLabel would put m_shown's top left
    QRect m_shownArea;        // the part of the panel m_shown's pixels can cover
    bool m_laidOut = false;
    QElapsedTimer m_sincePaint;  // since the last caption was painted; invalid before the first
    QTimer m_paceTimer;          // runs while a caption waits for its paint
    std::chrono::nanoseconds m_pace{0};  // 0: the screen's refresh
};
