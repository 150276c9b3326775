// Windows that lie whole on the screen: the placement rules, and the main window shown at scale
// factors 1, 1.25, 1.5 and 2 on a 1920x1080 and a 1366x768 screen (each run in a child process on
// an offscreen screen of that size), whole on screen and unchanged wherever it fits.
#include "tests/common/ChildRun.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/look/Style.h"
#include "ui/widgets/ScreenFit.h"

#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr const char* ChildVariable = "TORVIDANE_SCREENFIT_CHILD";

// The offscreen platform's configuration: one screen of that size at dpi (96 = scale 1; a
// system set to 120 or 144 dpi, as Windows users set it, scales by 1.25 or 1.5).
QString writeScreenConfig(const QTemporaryDir& dir, QSize size, int dpi)
{
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false,
        "windowFrameMargins": true,
        "screens": [{"name": "bench", "x": 0, "y": 0, "width": %1, "height": %2,
                     "logicalDpi": %3, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(dpi)
                   .toUtf8());
    return path;
}

}  // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void scrollBars_data();
    void scrollBars();
    void mainWindowOnScreen_data();
    void mainWindowOnScreen();
    // Run only inside the child that mainWindowOnScreen starts.
    void placedInChild();
};

void TestScreenFit::placement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QSize>("client");
    // The designed window, 737x663 with its menu bar, in a frame of 8, 40, 8, 8 (753x711).
    QTest::newRow("1920x1080 at 1")
        << QRect(0, 0, 1920, 1040) << true << QPoint(583, 164) << QSize(737, 663);
    QTest::newRow("1920x1080 at 2")
        << QRect(0, 0, 960, 520) << false << QPoint(103, 0) << QSize(737, 472);
    QTest::newRow("1366x768 at 1.5")
        << QRect(0, 0, 911, 492) << false << QPoint(79, 0) << QSize(737, 444);
    QTest::newRow("1366x768 at 2")
        << QRect(0, 0, 683, 364) << false << QPoint(0, 0) << QSize(667, 316);
    QTest::newRow("second screen, panel on top")
        << QRect(1920, 30, 1366, 738) << true << QPoint(2226, 43) << QSize(737, 663);
}

void TestScreenFit::placement()
{
    QFETCH(QRect, available);
    const QSize designed(737, 663);
    const QSize framed = designed.grownBy(AssumedFrame);
    QTEST(fitsWhole(framed, available), "fits");
    QFETCH(bool, fits);
    const QSize client = fits ? designed : fittedClientSize(designed, AssumedFrame, available);
    QTEST(client, "client");
    const QPoint topLeft = centredIn(client.grownBy(AssumedFrame), available);
    QTEST(topLeft, "topLeft");
    QVERIFY(available.contains(QRect(topLeft, client.grownBy(AssumedFrame))));
}

void TestScreenFit::scrollBars_data()
{
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("largest");
    QTest::addColumn<QSize>("size");
    // The designed 737x663 with 16-pixel bars.
    QTest::newRow("fits") << QSize(900, 700) << QSize(737, 663) << QSize(737, 663);
    QTest::newRow("short, width free") << QSize(895, 464) << QSize(753, 663) << QSize(753, 464);
    QTest::newRow("short, width free but for the bar")
        << QSize(745, 464) << QSize(753, 679) << QSize(745, 464);
    QTest::newRow("narrow, height free") << QSize(667, 700) << QSize(737, 679) << QSize(667, 679);
    QTest::newRow("narrow, height free but for the bar")
        << QSize(667, 670) << QSize(753, 679) << QSize(667, 670);
    QTest::newRow("small both ways") << QSize(667, 316) << QSize(753, 679) << QSize(667, 316);
}

void TestScreenFit::scrollBars()
{
    QFETCH(QSize, room);
    const QSize largest = withScrollBars(QSize(737, 663), 16, room);
    QTEST(largest, "largest");
    QTEST(largest.boundedTo(room), "size");
}

void TestScreenFit::mainWindowOnScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("dpi");
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768)}) {
        for (const char* scale : {"1", "1.25", "1.5", "2"}) {
            QTest::addRow("%dx%d at %s", screen.width(), screen.height(), scale)
                << screen << QString::fromLatin1(scale) << 96;
        }
        for (const int dpi : {120, 144}) {
            QTest::addRow("%dx%d at %d dpi", screen.width(), screen.height(), dpi)
                << screen << QString() << dpi;
        }
    }
}

void TestScreenFit::mainWindowOnScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(int, dpi);
    QTemporaryDir dir;
    const QString config = writeScreenConfig(dir, screen, dpi);
    QVERIFY(!config.isEmpty());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs in the folder and is given the file's name: a colon in the path (a drive
    // letter's) would end the platform's argument.
    child.setWorkingDirectory(dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QFileInfo(config).fileName());
    if (scale.isEmpty())
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child's test log goes to a file: under Wine a test's log into a pipe is lost.
    const QString log = QStringLiteral("child.txt");
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("placedInChild"), QStringLiteral("-o"), log + QStringLiteral(",txt")});
    QVERIFY(child.waitForFinished(60000));
    QFile logFile(dir.filePath(log));
    QString output = QString::fromLocal8Bit(child.readAll());
    if (logFile.open(QIODevice::ReadOnly))
        output += QString::fromLocal8Bit(logFile.readAll());
    checkChildPassed(child, output, "TestScreenFit::placedInChild()");
}

void TestScreenFit::placedInChild()
{
    if (!qEnvironmentVariableIsSet(ChildVariable))
        QSKIP("runs in the child process of mainWindowOnScreen");
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    TForm1 window;
    window.Timer1->stop();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QSize designed(737, 638 + window.menuBar()->height());
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    qInfo("screen %dx%d, scale %s, pixel ratio %.2f: free area %dx%d, window frame %d,%d %dx%d",
          window.screen()->geometry().width(), window.screen()->geometry().height(),
          qgetenv("QT_SCALE_FACTOR").constData(), window.devicePixelRatioF(), available.width(),
          available.height(), frame.x(), frame.y(), frame.width(), frame.height());
    QVERIFY2(available.contains(frame), "the window lies off screen");
    // The client's pages and status line are the designed ones whatever happens round them.
    auto* scroll = window.findChild<QScrollArea*>(QString::fromLatin1(ClientScrollName));
    // Judged with the frame assumed before the window system tells it, or with the one it told.
    const bool fitsAssumed = fitsWhole(designed.grownBy(AssumedFrame), available);
    const bool fitsTold = fitsWhole(designed.grownBy(frameMarginsOf(window)), available);
    if (fitsAssumed)
        QVERIFY(!scroll);
    if (!fitsTold)
        QVERIFY(scroll);
    if (!scroll) {
        // Unchanged: fixed at the designed size, centred as it always was.
        QCOMPARE(window.centralWidget()->size(), QSize(737, 638));
        QCOMPARE(window.PageControl1->geometry(), QRect(0, 0, 737, 586));
        QCOMPARE(window.Panel1->geometry(), QRect(0, 586, 737, 52));
        QCOMPARE(window.size(), designed);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 1);
    } else {
        // Only the pages scroll: the menu above and the status line below stay in view.
        QCOMPARE(scroll->widget(), window.PageControl1);
        // A bar's width added where the height scrolls (and a pixel in hand at a fractional scale).
        QVERIFY(window.size().width() <=
                designed.width() + scroll->verticalScrollBar()->width() + 1);
        QVERIFY(window.size().height() < designed.height());
        QVERIFY(window.menuBar()->isVisible());
        const QRect panel(window.Panel1->mapTo(&window, QPoint()), window.Panel1->size());
        QCOMPARE(panel, QRect(0, window.height() - 52, window.width(), 52));
        window.PageControl1->setCurrentWidget(window.CHART);
        QTRY_COMPARE(window.PageControl1->size(), QSize(737, 586));
    }
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
