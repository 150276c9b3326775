// Start-up pieces shared by the program and the drivers that run its window.
#include "Startup.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

namespace {

struct CarriedStyle {
    const char* name;
    const char* sheet;  // resource path of its style sheet
};

constexpr CarriedStyle CarriedStyles[] = {
    {"Amethyst Kamri", ":/style/AmethystKamri.qss"},
};

// Pale lavender-grey surfaces, dark indigo accents, orange for what is hot or selected.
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
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 132, 160));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 132, 160));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 132, 160));
    return palette;
}

// Each size's pixels as the window system takes them, straight from the resources (drawn and
// converted at build time by tools/artwork) and kept in that format: decoding the four PNGs
// took some 3 ms of every start, converting them for the window twice more another half.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        const QResource pixels(QStringLiteral(":/artwork/icon%1.argb").arg(size));
        if (pixels.compressionAlgorithm() != QResource::NoCompression ||
            pixels.size() != qint64(size) * size * 4) {
            // Not as the build makes them: the PNG is decoded after all.
            icon.addFile(QStringLiteral(":/artwork/icon%1.png").arg(size), QSize(size, size));
            continue;
        }
        const QImage image(pixels.data(), size, size, size * 4, QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    }
    return icon;
}

}  // namespace

QFont captionFont()
{
    QFont font(QString::fromLatin1(CaptionFamily));
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

QFont defaultFont()
{
    QFont font(QString::fromLatin1(DefaultFamily));
    font.setPixelSize(11);
    return font;
}

void prepareApplication()
{
    QApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(AppVersion));
    // Lets the desktop match the window to its menu entry and icon (the Wayland app id).
    QApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    QFont::insertSubstitution(QString::fromLatin1(CaptionFamily),
                              QString::fromLatin1(CaptionSubstitute));
    QFont::insertSubstitution(QString::fromLatin1(DefaultFamily),
                              QString::fromLatin1(DefaultSubstitute));
    QApplication::setFont(defaultFont());
    QApplication::setWindowIcon(programIcon());
}

bool TrySetStyle(const QString& name)
{
    QString sheet;
    for (const CarriedStyle& style : CarriedStyles) {
        if (name != QLatin1String(style.name))
            continue;
        QFile file(QString::fromLatin1(style.sheet));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            sheet = QString::fromUtf8(file.readAll());
    }
    if (sheet.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(AppTitle),
                        QStringLiteral("Style '%1' not found").arg(name), QMessageBox::Close);
        box.exec();
        return false;
    }
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(amethystPalette());
    qApp->setStyleSheet(sheet);
    return true;
}

void createForms()
{
    // TForm1 points Form1 at itself before its creation steps run.
    new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
}

void destroyForms()
{
    delete std::exchange(Form4, nullptr);
    delete std::exchange(Form3, nullptr);
    delete std::exchange(Form2, nullptr);
    delete Form1;
}
