/*
 * Holds the colours and fonts of the two looks, each built from scratch as a plain value. A look
 * first gets its own colours and plot font, then passes through one shared step for the plot's
 * sizes, so light and dark differ in colour but not in line widths or letter sizes. The lamp's
 * colour is picked by link state from the look at hand.
 */
#include "ui/bench/BenchLook.h"

#include "ui/look/Fonts.h"

#include <QStringList>

#include <algorithm>

namespace {

// Larger than on paper: the plot is read from a distance.
void enlargePlot(AdvancePlotLook& plot)
{
    // Sizes only, no colours: both looks call this last, so a size changed here changes in both.
    plot.labelPixels = 24;
    plot.curveWidth = 4;
    plot.pointRadius = 4.5;
    plot.referenceWidth = 2.5;
    plot.outsideRadius = 9;
    plot.keptDots = true;
}

}  // namespace

QColor BenchLook::lampColour(LampState state) const
{
    switch (state) {
        case LampState::Live:
            return lampLive;
        case LampState::Troubled:
            return lampTroubled;
        case LampState::Lost:
            return lampLost;
        case LampState::Capture:
            return lampCapture;
    }
    // Reached only by a value outside the four states, which is then shown as a lost link.
    return lampLost;
}

BenchLook BenchLook::light()
{
    BenchLook look;
    look.isDark = false;
    look.background = QColor(255, 255, 255);
    look.text = QColor(0, 0, 0);
    look.dimText = QColor(110, 110, 110);
    look.panel = QColor(236, 236, 240);
    look.lampLive = QColor(0, 150, 40);
    look.lampTroubled = QColor(230, 140, 0);
    look.lampLost = QColor(215, 0, 0);
    look.lampCapture = QColor(40, 90, 200);
    look.marker = QColor(255, 120, 0);
    look.trail = QColor(0, 130, 140);
    look.stripRpm = QColor(0, 0, 0);
    look.stripAdvance = QColor(200, 0, 0);
    // Alpha 0: the plot brings no ground of its own, so what is painted beneath it stays visible.
    look.plot.background = QColor(255, 255, 255, 0);
    look.plot.frame = QColor(0, 0, 0);
    look.plot.grid = QColor(200, 200, 200);
    look.plot.text = QColor(0, 0, 0);
    look.plot.curve = QColor(200, 0, 0);
    look.plot.reference = QColor(0, 70, 230);
    // Alpha 50 of 255, about a fifth opaque, keeps the grid and curves readable through the band.
    look.plot.band = QColor(0, 70, 230, 50);
    look.plot.outside = QColor(160, 0, 200);
    look.plot.font = benchFont(14, true);
    enlargePlot(look.plot);
    return look;
}

BenchLook BenchLook::dark()
{
    BenchLook look;
    look.isDark = true;
    look.background = QColor(12, 14, 17);
    look.text = QColor(236, 236, 236);
    look.dimText = QColor(125, 130, 138);
    look.panel = QColor(28, 31, 36);
    look.lampLive = QColor(50, 210, 90);
    look.lampTroubled = QColor(255, 180, 0);
    look.lampLost = QColor(255, 70, 60);
    look.lampCapture = QColor(100, 160, 255);
    look.marker = QColor(255, 170, 0);
    look.trail = QColor(0, 225, 255);
    look.stripRpm = QColor(236, 236, 236);
    look.stripAdvance = QColor(255, 110, 100);
    look.plot.background = QColor(0, 0, 0, 0);
    look.plot.frame = QColor(150, 155, 160);
    look.plot.grid = QColor(52, 57, 63);
    look.plot.text = QColor(200, 200, 200);
    look.plot.curve = QColor(255, 100, 100);
    look.plot.reference = QColor(110, 165, 255);
    look.plot.band = QColor(110, 165, 255, 55);
    look.plot.outside = QColor(230, 120, 255);
    look.plot.font = benchFont(14, true);
    enlargePlot(look.plot);
    return look;
}

QFont benchFont(int pixelSize, bool bold)
{
    QFont font;
    // Tried in this order; the sans-serif hint below guides the choice when none is installed.
    font.setFamilies({QString::fromLatin1(DefaultSubstitute), QStringLiteral("Arial"),
                      QStringLiteral("Helvetica")});
    // Qt refuses a pixel size of zero or less, which a size worked out from a very low widget
    // could give.
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
