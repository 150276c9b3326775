// The main window, its dialogs and the bench view under a real window manager: openbox on a
// virtual X screen of 1366x768 and of 1920x1080, at scale factors 1, 1.25, 1.5 and 2. Each row
// starts its own Xvfb and openbox and runs the window in a child process on them; the frames
// are read back once the window manager has put them round the windows. Whole on the screen,
// frame and title bar included; as designed wherever that fits; elsewhere only the pages
// scroll, in one direction where one suffices, the menu and the status line in view.
#include "core/UserError.h"
#include "tests/common/ChildRun.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/forms/AboutBox.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/look/Style.h"
#include "ui/widgets/ScreenFit.h"
#include "ui/widgets/TextGrid.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

constexpr const char* ChildVariable = "TORVIDANE_PLACEMENT_CHILD";
constexpr const char* ShotVariable = "TORVIDANE_PLACEMENT_SHOTS";
constexpr int WindowManagerMs = 30000;

// Ends a helper process it was given, at the end of the row whatever happened.
struct Ended {
    QProcess& process;
    ~Ended()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The frame as the window system tells it now (the widget's copy is refreshed only when the
// window moves).
QRect frameOf(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
}

// Whether the window manager has put its frame round window.
bool framed(const QWidget& window)
{
    return window.isVisible() && window.windowHandle() &&
           window.windowHandle()->frameGeometry() != window.windowHandle()->geometry();
}

bool onScreen(const QWidget& window)
{
    return availableAreaOf(window).contains(frameOf(window));
}

void saveScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable(ShotVariable);
    if (folder.isEmpty())
        return;
    QApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = QDir(folder).filePath(name);
    if (shot.save(path))
        qInfo("screenshot: %s", qPrintable(path));
}

// One modal dialog as the window manager framed it.
struct Seen {
    QString what;  // its class
    QRect frame;
};

// Runs open, which shows modal dialogs one after the other and returns once the last has
// closed. Each is closed from here once the window manager has framed it and it lies on the
// screen (or after a while when it never does): an input dialog (the report's notes) with OK,
// so that what it leads to opens next, every other one with Cancel. Returns each as it was then.
QList<Seen> modalFrames(const std::function<void()>& open, const QString& shot)
{
    QList<Seen> seen;
    QPointer<QDialog> current;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog != current) {
            current = dialog;
            clock.start();
        }
        // Given up waiting, the frame as it is fails the caller's check.
        if ((!framed(*dialog) || !onScreen(*dialog)) && clock.elapsed() < WindowManagerMs)
            return;
        seen.append({QString::fromLatin1(dialog->metaObject()->className()), frameOf(*dialog)});
        if (!shot.isEmpty())
            saveScreen(QStringLiteral("%1-%2.png").arg(shot).arg(seen.size()));
        if (qobject_cast<QInputDialog*>(dialog))
            dialog->accept();
        else
            dialog->reject();
        current = nullptr;
    });
    poll.start();
    open();
    return seen;
}

}  // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void underWindowManager_data();
    void underWindowManager();
    // Run only inside the child that underWindowManager starts.
    void placedInChild();
};

void TestWindowPlacement::underWindowManager_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<bool>("shots");
    // Logical screens: 1366x768 at 1.25 is 1093x614, at 1.5 911x512, at 2 683x384; 1920x1080
    // at 1.5 is 1280x720 (the designed 737x663 with its frame fits), at 2 960x540.
    QTest::newRow("1366x768 at 1") << QSize(1366, 768) << "1" << false << false;
    QTest::newRow("1366x768 at 1.25") << QSize(1366, 768) << "1.25" << true << false;
    QTest::newRow("1366x768 at 1.5") << QSize(1366, 768) << "1.5" << true << true;
    QTest::newRow("1366x768 at 2") << QSize(1366, 768) << "2" << true << true;
    QTest::newRow("1920x1080 at 1") << QSize(1920, 1080) << "1" << false << false;
    QTest::newRow("1920x1080 at 1.25") << QSize(1920, 1080) << "1.25" << false << false;
    QTest::newRow("1920x1080 at 1.5") << QSize(1920, 1080) << "1.5" << false << false;
    QTest::newRow("1920x1080 at 2") << QSize(1920, 1080) << "2" << true << true;
}

void TestWindowPlacement::underWindowManager()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(bool, scrolls);
    QFETCH(bool, shots);
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        QSKIP("needs Xvfb and openbox (packages xvfb and openbox, which scripts/deps.sh installs)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The server picks a free display itself and writes its number once it takes clients.
    QProcess server;
    Ended serverEnded{server};
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" -displayfd 3 -nolisten tcp -screen 0 \"$1\" 3>\"$2\""), xvfb,
         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
         dir.filePath(QStringLiteral("display"))});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(dir.filePath(QStringLiteral("display"))).endsWith(u'\n'),
                             WindowManagerMs);
    const QString display = u':' + readFile(dir.filePath(QStringLiteral("display"))).trimmed();

    // openbox with its own (empty) configuration home, the system's defaults; it touches the
    // file once it manages the screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("wm")));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess manager;
    Ended managerEnded{manager};
    manager.setProcessEnvironment(environment);
    manager.setProcessChannelMode(QProcess::MergedChannels);
    const QString ready = dir.filePath(QStringLiteral("wm-ready"));
    manager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                            QStringLiteral("touch ") + ready});
    QVERIFY(manager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready), WindowManagerMs);

    QProcess child;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("0"));
    environment.insert(QString::fromLatin1(ChildVariable),
                       scrolls ? QStringLiteral("scrolls") : QStringLiteral("fits"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home/data")));
    if (shots) {
        const QString out =
            QDir(qEnvironmentVariable("TORVIDANE_ARTIFACTS", QStringLiteral(ARTIFACT_DIR)))
                .filePath(QStringLiteral("placement-%1x%2-at-%3")
                              .arg(screen.width())
                              .arg(screen.height())
                              .arg(scale));
        QVERIFY(QDir().mkpath(out));
        environment.insert(QString::fromLatin1(ShotVariable), out);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = dir.filePath(QStringLiteral("child.txt"));
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("placedInChild"), QStringLiteral("-o"), log + QStringLiteral(",txt")});
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll()) + readFile(log);
    // The whole of it: a failure's message is cut short.
    if (child.exitCode() != 0)
        std::fprintf(stderr, "%s\n", qPrintable(output));
    checkChildPassed(child, output, "TestWindowPlacement::placedInChild()");
}

void TestWindowPlacement::placedInChild()
{
    const QString expected = qEnvironmentVariable(ChildVariable);
    if (expected.isEmpty())
        QSKIP("runs in the child process of underWindowManager");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    TForm1 window;
    window.Timer1->stop();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(framed(window), WindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(window), WindowManagerMs);
    const QRect available = availableAreaOf(window);
    const QMargins frame = frameMarginsOf(window);
    const QSize designed(737, 638 + window.menuBar()->height());
    auto* scroll = window.findChild<QScrollArea*>(QString::fromLatin1(ClientScrollName));
    qInfo("scale %s: free area %dx%d, frame %d,%d %dx%d (title bar %d), client %dx%d, %s",
          qgetenv("QT_SCALE_FACTOR").constData(), available.width(), available.height(),
          frameOf(window).x(), frameOf(window).y(), frameOf(window).width(),
          frameOf(window).height(), frame.top(), window.width(), window.height(),
          scroll ? "pages scroll" : "as designed");
    // The title bar lies on the screen: the frame's top is at or below the free area's.
    QVERIFY(frameOf(window).top() >= available.top());
    QCOMPARE(scroll != nullptr, expected == QLatin1String("scrolls"));

    if (!scroll) {
        // As designed: fixed at the designed size, centred by the frame.
        QCOMPARE(window.size(), designed);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.PageControl1->geometry(), QRect(0, 0, 737, 586));
        QCOMPARE(window.Panel1->geometry(), QRect(0, 586, 737, 52));
        QTRY_VERIFY(qAbs(frameOf(window).center().x() - available.center().x()) <= 1);
        QTRY_VERIFY(qAbs(frameOf(window).center().y() - available.center().y()) <= 1);
    } else {
        // The menu along the top and the status line along the bottom, at the window's width.
        QVERIFY(window.menuBar()->isVisible());
        QCOMPARE(window.menuBar()->mapTo(&window, QPoint()).y(), 0);
        QVERIFY(window.Panel1->isVisible());
        const QRect panel(window.Panel1->mapTo(&window, QPoint()), window.Panel1->size());
        QCOMPARE(panel.bottom(), window.height() - 1);
        QCOMPARE(panel.left(), 0);
        QCOMPARE(panel.width(), window.width());
        QCOMPARE(panel.height(), 52);
        QCOMPARE(scroll->widget(), window.PageControl1);
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        const bool widthFree = available.width() - frame.left() - frame.right() > 737 + bar;
        // DATA: the grid shrinks to the room and scrolls by its own bar alone.
        window.PageControl1->setCurrentWidget(window.TabSheet1);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(window.StringGrid1->verticalScrollBar()->isVisible());
        QVERIFY(window.PageControl1->height() <= scroll->viewport()->height());
        saveScreen(QStringLiteral("data.png"));
        // CHART: the designed page scrolls; across only where the width is short.
        window.PageControl1->setCurrentWidget(window.CHART);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QTRY_COMPARE(window.PageControl1->size(), QSize(737, 586));
        qInfo("pages scroll in %dx%d, viewport %dx%d, bar %d (hint %d)", scroll->width(),
              scroll->height(), scroll->viewport()->width(), scroll->viewport()->height(),
              scroll->verticalScrollBar()->width(), bar);
        QTRY_COMPARE(scroll->horizontalScrollBar()->isVisible(), !widthFree);
        if (widthFree)
            QVERIFY(scroll->viewport()->width() >= 737);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(window.Panel1->isVisible());
        saveScreen(QStringLiteral("chart.png"));
        window.PageControl1->setCurrentWidget(window.TabSheet1);
    }
    saveScreen(QStringLiteral("window.png"));

    // The dialogs, each framed whole on the screen.
    TForm2 config(&window);
    TForm3 noPort(&window);
    TForm4 portError(&window);
    AboutBox about(&window, {QStringLiteral("/home/bench/.config/Vantorell.conf"),
                             QStringLiteral("/home/bench/.local/share/Torvidane/runs"),
                             QStringLiteral("/home/bench/Documents (text, XML)")});
    for (QDialog* dialog : std::initializer_list<QDialog*>{&config, &noPort, &portError, &about}) {
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(framed(*dialog), WindowManagerMs);
        QTRY_VERIFY2_WITH_TIMEOUT(onScreen(*dialog), dialog->metaObject()->className(),
                                  WindowManagerMs);
        if (dialog == &about)
            saveScreen(QStringLiteral("about.png"));
        dialog->hide();
    }
    // The bench view, a window of its own.
    window.BenchView1->trigger();
    BenchWindow* bench = window.benchView().window();
    QVERIFY(bench);
    QTRY_VERIFY_WITH_TIMEOUT(framed(*bench), WindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(*bench), WindowManagerMs);
    qInfo("bench view: frame %d,%d %dx%d", frameOf(*bench).x(), frameOf(*bench).y(),
          frameOf(*bench).width(), frameOf(*bench).height());
    bench->close();

    // The boxes and dialogs the window's commands open, as they open them.
    const QList<std::pair<QString, std::function<void()>>> commands = {
        {QStringLiteral("error"),
         [&window] {
             window.guarded([] {
                 throw UserError(
                     "Cannot open /home/bench/Documents/engine runs/2026-12-20 "
                     "customer bike/run-2026-12-20T15-04-05.bin: Permission denied");
             });
         }},
        {QStringLiteral("save"), [&window] { window.SaveDialog1.Execute(); }},
        {QStringLiteral("tolerance"), [&window] { window.Tolerance1->trigger(); }},
        {QStringLiteral("print"), [&window] { window.PrintReport1->trigger(); }},
    };
    for (const auto& [name, open] : commands) {
        const QList<Seen> seen = modalFrames(open, name);
        QVERIFY2(!seen.isEmpty(), qPrintable(name));
        for (const Seen& one : seen) {
            qInfo("%s: %s, frame %d,%d %dx%d", qPrintable(name), qPrintable(one.what),
                  one.frame.x(), one.frame.y(), one.frame.width(), one.frame.height());
            QVERIFY2(available.contains(one.frame), qPrintable(name + u' ' + one.what));
        }
    }
    window.close();
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
