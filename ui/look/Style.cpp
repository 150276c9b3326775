/*
 * Looks up a carried style's sheet in the program's resources by name, and builds the lavender
 * palette. The two functions share no state; a caller applies their results itself.
 */
#include "ui/look/Style.h"

#include <QColor>
#include <QFile>

namespace {

struct CarriedStyle {
    const char* name;
    const char* sheet;  // resource path of its style sheet
};

constexpr CarriedStyle CarriedStyles[] = {
    {"Amethyst Kamri", ":/style/AmethystKamri.qss"},
};

}  // namespace

// The name must match exactly, case included. An unknown name and a sheet that does not open both
// leave the result empty, so the caller cannot tell them apart.
QString carriedStyleSheet(const QString& name)
{
    QString sheet;
    for (const CarriedStyle& style : CarriedStyles) {
        if (name != QLatin1String(style.name))
            continue;
        QFile file(QString::fromLatin1(style.sheet));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            sheet = QString::fromUtf8(file.readAll());
    }
    return sheet;
}

// Setting a role without a group sets it for the active, inactive and disabled groups at once.
QPalette amethystPalette()
{
    const QColor surface(233, 229, 240);
    const QColor control(222, 216, 233);
    const QColor field(247, 245, 251);
    const QColor ink(27, 20, 52);
    const QColor indigo(46, 27, 96);
    const QColor orange(255, 140, 26);

    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, control);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, control);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, Qt::white);
    // Selected text stays in dark ink, because the highlight under it is a bright orange.
    palette.setColor(QPalette::Highlight, orange);
    palette.setColor(QPalette::HighlightedText, ink);
    palette.setColor(QPalette::ToolTipBase, field);
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, QColor(120, 112, 144));
    palette.setColor(QPalette::Link, indigo);
    palette.setColor(QPalette::Light, QColor(252, 250, 255));
    palette.setColor(QPalette::Midlight, QColor(238, 234, 245));
    palette.setColor(QPalette::Mid, QColor(150, 140, 176));
    palette.setColor(QPalette::Dark, indigo);
    palette.setColor(QPalette::Shadow, QColor(24, 14, 52));
    // These must follow the settings above, which cover the disabled group too and would otherwise
    // overwrite the greyed text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 132, 160));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 132, 160));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 132, 160));
    return palette;
}
