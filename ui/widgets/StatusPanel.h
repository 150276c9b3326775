// The status panel along the bottom of the main window (Panel1): a label that paints every
// pixel of its rectangle itself, so that a new caption, up to 87 a second, repaints the panel
// alone and not the window behind it, and that is painted at once rather than on a later pass.
#pragma once

#include <QLabel>

class StatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(const QString& text, QWidget* parent = nullptr);

    // Sets the caption and paints it before returning, when the panel is on screen.
    void showCaption(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Opaque exactly while a style sheet gives the panel a background of its own, which
    // paintEvent then draws; otherwise the window behind it shows through as for any label.
    void updateOpacity();
    // The part of the panel a caption's pixels can cover.
    QRect captionArea(const QString& text) const;
};
