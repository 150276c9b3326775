// The status panel along the bottom of the main window (Panel1): a label that paints every
// pixel of its rectangle itself, so that a new caption, up to 87 a second, repaints the panel
// alone and not the window behind it, and of the panel only the glyphs that changed; and that
// paints new captions at the screen's pace: a caption after a quiet spell at once, faster ones
// at most once per screen refresh, always the newest.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QPainter;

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
    // One glyph of a laid-out caption: which, where its origin lies, what its pixels can cover.
    struct Glyph {
        int face = 0;  // into the caption's faces
        quint32 index = 0;
        QPointF at;
        QRect reach;
    };
    // A caption laid out for the panel.
    struct LaidCaption {
        QTextLayout text;  // shaped for the panel's font
        QPointF at;        // where QLabel would put the caption's top left
        QRect area;        // the part of the panel the caption's pixels can cover
        // Its glyphs in the order laid out and their fonts, once asked for.
        bool glyphsKnown = false;
        std::vector<QRawFont> faces;
        std::vector<Glyph> glyphs;
    };
    // Lays the shown caption out once for all its paints: where it goes and what it can cover.
    void layOutShown();
    // Finds the glyphs of a laid-out caption, if not known yet.
    static void findGlyphs(LaidCaption& caption);
    // Paints text() where its glyphs differ from the shown caption's.
    void paintCaption();
    // The pixels that differ between the caption laid out before and the shown one: where a
    // glyph of either is not the same glyph of the same face at the same place in the other.
    QRegion changedGlyphs();
    // Whether the panel's background and frame are painted from m_background, made anew when
    // what they look like has changed.
    bool keepBackground();
    // Draws the shown caption's glyphs that reach part.
    void drawGlyphsIn(QPainter& painter, const QRect& part);

    // What the background and the frame are painted from.
    struct BackgroundLook {
        QStyle::State state;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        QSize size;
        int frameStyle = 0;
        int lineWidth = 0;
        int midLineWidth = 0;
        bool operator==(const BackgroundLook&) const = default;
    };

    // Written and read on the UI thread only, as all of the panel.
    QString m_shown;
    // m_shown laid out, while m_laidOut; and the caption shown before it, which paintCaption()
    // compares it with. The two trade places at each new caption, keeping their buffers.
    std::unique_ptr<LaidCaption> m_laid = std::make_unique<LaidCaption>();
    std::unique_ptr<LaidCaption> m_earlier = std::make_unique<LaidCaption>();
    std::vector<QRect> m_changed;  // changedGlyphs()' own, kept for its buffer
    QImage m_background;           // the background and the frame, without the caption
    BackgroundLook m_backgroundLook;
    bool m_laidOut = false;
    QElapsedTimer m_sincePaint;  // since the last caption was painted; invalid before the first
    QTimer m_paceTimer;          // runs while a caption waits for its paint
    std::chrono::nanoseconds m_pace{0};  // 0: the screen's refresh
};
