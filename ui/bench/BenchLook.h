// The bench view's two looks: a light one for a sunny bench (black on white, strong colours)
// and a dark one for a dim workshop (pale figures on near-black, nothing glaring), with the
// fonts its figures are drawn in.
#pragma once

#include "core/BenchModel.h"
#include "ui/look/AdvancePlot.h"

#include <QColor>
#include <QFont>

struct BenchLook {
    bool isDark = false;
    QColor background;
    QColor text;
    QColor dimText;  // labels, and the figures while the link is lost
    QColor panel;    // behind the lamp bar
    QColor lampLive;
    QColor lampTroubled;
    QColor lampLost;
    QColor lampCapture;
    QColor marker;  // where the engine is now
    QColor trail;   // the last seconds behind it: a colour of its own, off every curve's
    QColor stripRpm;
    QColor stripAdvance;
    AdvancePlotLook plot;

    QColor lampColour(LampState state) const;

    static BenchLook light();
    static BenchLook dark();
    static BenchLook of(bool dark) { return dark ? BenchLook::dark() : light(); }
};

// A heavy sans-serif with figures of one width, so a number changing does not make the
// others shift; pixelSize as given.
QFont benchFont(int pixelSize, bool bold = true);
