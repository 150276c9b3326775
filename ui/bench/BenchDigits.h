// The bench view's figures: the speed and the advance in digits that fill the space they are
// given, the delay, both voltages and the polarity word smaller below them.
#pragma once

#include "core/BenchModel.h"
#include "ui/bench/BenchLook.h"
#include "ui/bench/GlyphSprites.h"

#include <QFont>
#include <QRect>
#include <QWidget>

#include <array>

class BenchDigits : public QWidget {
    Q_OBJECT
public:
    explicit BenchDigits(QWidget* parent = nullptr);

    // lost: the link is down; the figures stay, drawn dim, so they are not taken for live ones.
    void setFigures(const FigureTexts& texts, bool lost);
    void setLook(const BenchLook& look);

    const FigureTexts& figures() const { return m_texts; }
    // How tall a digit of the speed, of the advance and of the small figures is drawn now.
    int rpmDigitHeight() const;
    int advanceDigitHeight() const;
    int smallDigitHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where each figure is drawn: the speed, the advance, then the four small ones.
    static constexpr int Figures = 6;
    std::array<QRectF, Figures> figureCells() const;
    static std::array<const std::string*, Figures> textsOf(const FigureTexts& texts);
    // What a figure's ink can cover, its cell and a margin: repainted when it changes.
    QRect inkOf(const QRectF& cell) const;
    void fitFonts();

    FigureTexts m_texts = figureTexts(std::nullopt);
    bool m_lost = true;
    BenchLook m_look = BenchLook::light();
    QFont m_big;
    QFont m_small;
    QFont m_label;
    // The figures' glyphs, too large for Qt's own glyph cache.
    GlyphSprites m_sprites;
};
