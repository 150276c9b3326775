// A picture control: shows its picture at natural size, optionally centred and shrunk to fit,
// optionally with white left unpainted so that what lies beneath shows through.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The picture; one given by a source is made first if it has not been yet.
    const QImage& picture() const;
    // A picture of the size and format of the one shown repaints only the squares in which
    // its pixels differ from it.
    void setPicture(QImage picture);
    // A picture of a known size made only when it is first painted or asked for, so that a
    // page nobody opens costs no decoding or drawing.
    void setPictureSource(QSize size, std::function<QImage()> make);
    // The image file at path (a resource, say), read when first needed; only its header is
    // read now, for the size.
    void setPictureFile(const QString& path);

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
    void changed();
    const QImage& shown();
    // What paintEvent draws of source: white cleared when transparent.
    QImage prepared(const QImage& source) const;
    // The squares of m_shown whose picture's pixels differ between before and after, made
    // anew; whether that could be done (same size and a format of 32 bits).
    bool reshowChanged(const QImage& before, const QImage& after, QRegion& changed);

    // Made from m_source on first use; mutable so that reading the picture can make it.
    mutable QImage m_picture;
    mutable std::function<QImage()> m_source;
    QSize m_size;
    // What paintEvent draws: the picture, with white cleared when transparent. Prepared at the
    // first paint after a change, so a layer redrawn on every tick behind a page that is not
    // shown is not prepared each time.
    QImage m_shown;
    bool m_shownStale = true;
    bool m_transparent = false;
    bool m_centered = false;
};
