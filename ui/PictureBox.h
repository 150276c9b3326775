// A picture control: shows its picture at natural size, optionally centred and shrunk to fit,
// optionally with white left unpainted so that what lies beneath shows through.
#pragma once

#include <QImage>
#include <QWidget>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    void setPicture(QImage picture);

    // White pixels are not painted.
    void setTransparent(bool transparent);
    bool transparent() const { return m_transparent; }

    // The picture sits in the middle of the control; one larger than the control is scaled
    // down to fit, keeping its aspect ratio.
    void setCentered(bool centered);

    // Resizes the control to its picture.
    void fitToPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void prepareShown();

    QImage m_picture;
    QImage m_shown;  // what paintEvent draws: the picture, with white cleared when transparent
    bool m_transparent = false;
    bool m_centered = false;
};
