// Start-up pieces shared by the program and the drivers that run its window.
#include "ui/forms/Startup.h"

#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/look/Fonts.h"
#include "ui/look/Style.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

namespace {

// Each size's pixels as the window system takes them, straight from the resources (drawn and
// converted at build time by tools/artwork) and kept in that format, so that no start decodes
// the four PNGs or converts them for the window
// (perf/runs/2026-12-20-earlier-live-decode-start-up.md has what that costs).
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

void prepareApplication()
{
    prepareApplicationForStart();
    setProgramIcon();
}

void prepareApplicationForStart()
{
    QApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(AppVersion));
    // Lets the desktop match the window to its menu entry and icon (the Wayland app id).
    QApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    // The menu bar stays in the window, as designed, also on a desktop that offers a global
    // menu: the window is exactly its menu bar over the client area. Nor does the first menu
    // bar then ask the session bus whether such a menu is offered, a question every start
    // waited for.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QFont::insertSubstitution(QString::fromLatin1(CaptionFamily),
                              QString::fromLatin1(CaptionSubstitute));
    QFont::insertSubstitution(QString::fromLatin1(DefaultFamily),
                              QString::fromLatin1(DefaultSubstitute));
    QApplication::setFont(defaultFont());
}

void setProgramIcon()
{
    QApplication::setWindowIcon(programIcon());
}

bool TrySetStyle(const QString& name)
{
    const QString sheet = carriedStyleSheet(name);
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

namespace {

void createMessages()
{
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
}

}  // namespace

void createForms()
{
    // TForm1 points Form1 at itself before its creation steps run.
    new TForm1;
    Form2 = new TForm2(Form1);
    createMessages();
}

void createFormsForStart()
{
    new TForm1;
    Form1->setConfigMaker([] { return Form2 = new TForm2(Form1); });
    Form1->setMessagesMaker(createMessages);
}

void destroyForms()
{
    delete std::exchange(Form4, nullptr);
    delete std::exchange(Form3, nullptr);
    delete std::exchange(Form2, nullptr);
    delete Form1;
}
