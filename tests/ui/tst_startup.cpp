// What start-up leaves for later or takes ready-made changes nothing the user sees. Pages and
// pictures that nobody has looked at yet are made when first needed: a picture is drawn or
// read when first painted or asked for, and a page opened for the first time after data
// arrived shows exactly what it would have shown had it been open all along. The icon's
// pixels, taken ready-made from the resources, are those of its PNG, and the program gives it
// once the main window's native window exists, before that is mapped. The menu bar stays in the
// window.
#include "core/ProcessState.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatsPage.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// White with a black frame and a red square: white for the transparency to clear, colours
// for it to keep.
QImage sample()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 119, 79);
    painter.fillRect(30, 20, 40, 30, QColor(255, 0, 0));
    return image;
}

// A window on a page of its own, the tick driven by hand.
std::unique_ptr<TForm1> openWindow(int page)
{
    MissedTicks.store(0);
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    window->PageControl1->setCurrentIndex(page);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// Frames in every third bin, then the tick that brings them to the views.
void fileFramesAndTick(TForm1& window)
{
    for (int bin = FirstShownBin; bin <= LastShownBin; bin += 3)
        Table.FileBin(bin, 200 + bin, bin / 6, 125, 14);
    window.Timer1Timer();
}

QImage shownPage(TForm1& window)
{
    return window.PageControl1->currentWidget()->grab().toImage();
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void pictureIsMadeWhenFirstNeeded_data();
    void pictureIsMadeWhenFirstNeeded();
    void fileIsReadWhenFirstNeeded();
    void pageOpenedAfterDataShowsIt_data();
    void pageOpenedAfterDataShowsIt();
    void iconIsItsPng_data();
    void iconIsItsPng();
    void menuBarStaysInTheWindow();
    void iconGivenAtFirstShow();
};

void TestStartup::initTestCase()
{
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

void TestStartup::pictureIsMadeWhenFirstNeeded_data()
{
    QTest::addColumn<QString>("need");
    QTest::addColumn<bool>("transparent");
    for (const bool transparent : {false, true}) {
        const char* kind = transparent ? "transparent" : "opaque";
        QTest::addRow("%s, painted", kind) << "paint" << transparent;
        QTest::addRow("%s, asked for", kind) << "ask" << transparent;
        QTest::addRow("%s, not needed", kind) << "none" << transparent;
    }
}

void TestStartup::pictureIsMadeWhenFirstNeeded()
{
    QFETCH(QString, need);
    QFETCH(bool, transparent);
    QWidget ground;
    ground.resize(200, 150);
    ground.setStyleSheet(QStringLiteral("background: rgb(0, 128, 0)"));
    auto* eager = new PictureBox(&ground);
    eager->setTransparent(transparent);
    eager->setPicture(sample());
    eager->fitToPicture();
    auto* lazy = new PictureBox(&ground);
    lazy->setTransparent(transparent);
    int made = 0;
    lazy->setPictureSource(QSize(120, 80), [&made] {
        ++made;
        return sample();
    });
    lazy->fitToPicture();
    QCOMPARE(lazy->size(), QSize(120, 80));
    QCOMPARE(made, 0);

    if (need == QLatin1String("paint")) {
        QCOMPARE(lazy->grab().toImage(), eager->grab().toImage());
        QCOMPARE(made, 1);
    } else if (need == QLatin1String("ask")) {
        QCOMPARE(lazy->picture(), sample());
        QCOMPARE(made, 1);
    } else {
        QCOMPARE(made, 0);
    }
    // Made once however often it is needed afterwards.
    QCOMPARE(lazy->grab().toImage(), eager->grab().toImage());
    QCOMPARE(lazy->picture(), eager->picture());
    QCOMPARE(made, 1);
}

void TestStartup::fileIsReadWhenFirstNeeded()
{
    const QString logo = QStringLiteral(":/artwork/logo.png");
    PictureBox eager;
    eager.setGeometry(0, 0, 689, 516);
    eager.setCentered(true);
    eager.setPicture(QImage(logo));
    PictureBox lazy;
    lazy.setPictureFile(logo);
    lazy.fitToPicture();
    // The size comes from the file's header.
    QCOMPARE(lazy.size(), QImage(logo).size());
    lazy.setGeometry(0, 0, 689, 516);
    lazy.setCentered(true);
    QCOMPARE(lazy.grab().toImage(), eager.grab().toImage());
    QCOMPARE(lazy.picture(), QImage(logo));

    PictureBox missing;
    missing.setPictureFile(QStringLiteral(":/artwork/no-such-picture.png"));
    missing.resize(50, 50);
    QVERIFY(missing.picture().isNull());
}

void TestStartup::pageOpenedAfterDataShowsIt_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("CHART") << 1;
    QTest::newRow("LOGO") << 2;
    QTest::newRow("STATS") << 3;
}

void TestStartup::pageOpenedAfterDataShowsIt()
{
    QFETCH(int, page);
    QImage openAllAlong;
    {
        const auto window = openWindow(page);
        QVERIFY(window);
        fileFramesAndTick(*window);
        openAllAlong = shownPage(*window);
    }
    const auto window = openWindow(0);
    QVERIFY(window);
    fileFramesAndTick(*window);
    window->PageControl1->setCurrentIndex(page);
    QCOMPARE(shownPage(*window), openAllAlong);
    // Not two blank pages alike: the data is there.
    if (page == 1) {
        QVERIFY(window->ImageGrafika->picture().pixel(5 * 40 / 2, 400 - 10 * (40 / 6)) ==
                qRgb(255, 0, 0));
    } else if (page == 3) {
        QCOMPARE(window->TabSheet3->cellText(StatsFrames, gridRowOfBin(40)), QStringLiteral("1"));
    }
}

void TestStartup::iconIsItsPng_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 48, 256})
        QTest::addRow("%d px", size) << size;
}

void TestStartup::iconIsItsPng()
{
    QFETCH(int, size);
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage shown = icon.pixmap(QSize(size, size)).toImage();
    const QImage png =
        QPixmap::fromImage(QImage(QStringLiteral(":/artwork/icon%1.png").arg(size))).toImage();
    QCOMPARE(shown.size(), QSize(size, size));
    // Alike as painted, and as the window system is given them.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             png.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             png.convertToFormat(QImage::Format_ARGB32));
}

void TestStartup::menuBarStaysInTheWindow()
{
    // Never handed to a global menu of the desktop, which would take it out of the window.
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar));
    const std::unique_ptr<TForm1> window = openWindow(0);
    QVERIFY(window);
    QVERIFY(!window->menuBar()->isNativeMenuBar());
    QVERIFY(window->menuBar()->isVisible());
    QCOMPARE(window->menuBar()->geometry().bottom() + 1, window->centralWidget()->y());
}

void TestStartup::iconGivenAtFirstShow()
{
    // As the program starts: no icon until the first show has its native window.
    QApplication::setWindowIcon(QIcon());
    MissedTicks.store(0);
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    int runs = 0;
    bool native = false;
    bool exposed = true;
    window->setAtFirstShow([&] {
        ++runs;
        native = window->windowHandle() && window->windowHandle()->handle();
        exposed = window->windowHandle() && window->windowHandle()->isExposed();
        setProgramIcon();
    });
    QVERIFY(QApplication::windowIcon().isNull());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(runs, 1);
    QVERIFY(native);
    QVERIFY(!exposed);
    const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}, {256, 256}};
    QCOMPARE(QApplication::windowIcon().availableSizes(), sizes);
    QCOMPARE(window->windowIcon().availableSizes(), sizes);
    QCOMPARE(window->windowHandle()->icon().availableSizes(), sizes);
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(runs, 1);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
