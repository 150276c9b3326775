// The window under faults, on real pseudo-terminals and real files: the device vanishes in the
// middle of the stream and comes back, junk floods the line, and the settings file is bad.
#include "core/AdvanceTable.h"
#include "core/Measurement.h"
#include "core/ProcessState.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/FrameText.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/PtyPath.h"
#include "tests/common/VanishingDevice.h"
#include "tools/common/PseudoTerminal.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Every tick of the window's own timer, as the window left it: MissedTicks and the panel.
struct TickLog {
    struct Tick {
        int missed;
        QString panel;
    };
    std::vector<Tick> ticks;

    void watch(TForm1* window)
    {
        // Connected after the window's own handler, so it sees what that tick did.
        QObject::connect(window->Timer1, &QTimer::timeout, window, [this, window] {
            ticks.push_back({MissedTicks.load(), window->Panel1->text()});
        });
    }
};

// While it lives, answers every error box that comes up, keeping "caption|text" of each.
class ErrorBoxes {
public:
    ErrorBoxes()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + QLatin1Char('|') + box->text();
                box->done(0);
            }
        });
        m_poll.start();
    }

    QStringList texts;

private:
    QTimer m_poll;
};

}  // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void vanishedDeviceShowsNoConnectionAndConfigReconnects();
    void junkOnTheLineKeepsTheWindowTicking();
    void badSettingsNeverStopTheWindow_data();
    void badSettingsNeverStopTheWindow();
};

void TestWindowFaults::initTestCase()
{
    prepareApplication();
}

void TestWindowFaults::init()
{
    SensorPos.store(DefaultSensorPos);
    MissedTicks.store(0);
    Table.ClearTable();
}

void TestWindowFaults::vanishedDeviceShowsNoConnectionAndConfigReconnects()
{
    VanishingDevice device;
    ProgramWindows windows({}, device.path());
    TForm1* window = windows.window();
    QCOMPARE(window->Timer1->interval(), 500);
    TickLog log;
    log.watch(window);
    window->Timer1->start();
    window->show();
    QVERIFY(window->port().Connected());

    const auto frame = frameWithDelay(200);
    QVERIFY(device.pty().write(frame));
    QTRY_COMPARE_WITH_TIMEOUT(window->Panel1->text(), statusOf(frame, SensorPos.load()), 10000);
    device.vanish();
    const std::size_t fromTick = log.ticks.size();
    QTRY_VERIFY_WITH_TIMEOUT(
        !log.ticks.empty() && log.ticks.back().panel == QLatin1String(NoConnectionText), 10000);
    // The tick that counted the fourth missed tick since the last frame was the first to show
    // it: 1.5 to 2 s after that frame, ticks being 500 ms apart.
    const auto& ticks = log.ticks;
    std::size_t shown = fromTick;
    while (ticks[shown].panel != QLatin1String(NoConnectionText))
        ++shown;
    QCOMPARE(ticks[shown].missed, 4);
    for (std::size_t i = fromTick; i < shown; ++i)
        QVERIFY(ticks[i].missed <= 3);

    // Back again: Config reconnects to it, and its frames show.
    device.comeBack();
    whenModal([] { return Form2; }, [] { Form2->Button1->click(); }, 20000);
    window->ConfigPort1->trigger();
    QVERIFY(window->port().Connected());
    QTRY_VERIFY_WITH_TIMEOUT(device.pty().hasListener(), 10000);
    const auto again = frameWithDelay(300);
    QVERIFY(device.pty().write(again));
    QTRY_COMPARE_WITH_TIMEOUT(window->Panel1->text(), statusOf(again, SensorPos.load()), 10000);
}

void TestWindowFaults::junkOnTheLineKeepsTheWindowTicking()
{
    PseudoTerminal pty;
    ProgramWindows windows({}, pathOf(pty));
    TForm1* window = windows.window();
    TickLog log;
    log.watch(window);
    window->Timer1->start();
    window->show();
    QVERIFY(window->port().Connected());

    std::vector<std::uint8_t> junk(64 * 1024, 0x41);  // no CR in 64 KiB
    junk.insert(junk.end(), 300, 13);
    for (int i = 0; i < 100; ++i) {
        junk.insert(junk.end(), {1, 2, 3});
        appendFrame(junk, frameWithDelay(400 + i));
    }
    // Then a clean stream of one frame every 20 ms, the last one different from the rest.
    const std::size_t ticksBefore = log.ticks.size();
    QVERIFY(pty.write(junk, 20000));
    const auto steady = frameWithDelay(200);
    const auto last = frameWithDelay(250);
    for (int i = 0; i < 150; ++i) {
        QVERIFY(pty.write(i == 149 ? last : steady));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->Panel1->text(), statusOf(last, SensorPos.load()), 10000);
    // The ticks went on all the while (3 s of writing: several of them), and refreshed.
    QVERIFY(log.ticks.size() >= ticksBefore + 3);
    window->Timer1Timer();
    QCOMPARE(window->cellText(1, gridRowOfBin(43)), QString::number(delayMicroseconds(250)));
}

// A value holding a NUL and bytes that are not text; sized by the array, not by strlen.
constexpr char BinarySettings[] = "[General]\nPort=@ByteArray(\x01\xff\x00\x13)\nSensorPos=12\n";

void TestWindowFaults::badSettingsNeverStopTheWindow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("atShow");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("atClose");

    // Settings of some sort, but no position among them: the position takes its default, and
    // the first port is opened.
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe[[[\n=\n\x01\x02\n", 13) << false
                             << QStringList() << true << QStringList();
    // A value longer than any the store keeps is refused by its length, not shown whole; the
    // start goes on without it.
    QTest::newRow("a huge position")
        << "[General]\nPort=\nSensorPos=" + QByteArray(10000, '9') + "\n"
        << false
        << QStringList{"Torvidane|The setting SensorPos in \"<store>\" cannot be used: The stored "
                       "'SensorPos' is longer than 4096 characters. The sensor position 12 is "
                       "used."}
        << true << QStringList();
    // A store larger than any of ours is not parsed, and not written at close: the window
    // starts on the defaults and connects.
    QTest::newRow("a store of a megabyte")
        << "[General]\nPort=\nSensorPos=" + QByteArray(1 << 20, '9') + "\n"
        << false
        << QStringList{"Torvidane|The settings file \"<store>\" is not used. It is 1048603 bytes "
                       "long, larger than the settings can be (65536 bytes). The defaults apply, "
                       "and the settings are not saved to it."}
        << true << QStringList();
    QTest::newRow("non-ASCII texts")
        << QByteArray("[General]\nPort=/dev/tty\xc3\x9c\nSensorPos=\xef\xbc\x91\xef\xbc\x92\n")
        << false
        << QStringList{QString::fromUtf8("Torvidane|The setting SensorPos in \"<store>\" cannot "
                                         "be used: '\xef\xbc\x91\xef\xbc\x92' is not a valid "
                                         "integer value. The sensor position 12 is used.")}
        << true << QStringList();
    QTest::newRow("binary bytes") << QByteArray(BinarySettings, sizeof BinarySettings - 1) << false
                                  << QStringList{"Torvidane|The setting Port in \"<store>\" cannot "
                                                 "be used: Invalid data type for 'Port'. No port "
                                                 "is taken from the settings."}
                                  << true << QStringList();
    // A store that cannot be opened reads as none and is not written; the start says so.
    QTest::newRow("unreadable: a folder by its name")
        << QByteArray() << true
        << QStringList{"Torvidane|The settings file \"<store>\" is not used. It is a folder, not "
                       "a file. The defaults apply, and the settings are not saved to it."}
        << true << QStringList();
}

void TestWindowFaults::badSettingsNeverStopTheWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QStringList, atShow);
    QFETCH(bool, connected);
    QFETCH(QStringList, atClose);

    PseudoTerminal pty;
    ProgramWindows windows({pathOf(pty)});
    const QString file = Form1->settings().fileName();
    atShow.replaceInStrings(QStringLiteral("<store>"), QDir::toNativeSeparators(file));
    if (folder) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), qint64(content.size()));
    }

    ErrorBoxes boxes;
    Form1->show();
    QCOMPARE(boxes.texts.join(u'\n'), atShow.join(u'\n'));
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->port().Connected(), connected);

    boxes.texts.clear();
    QVERIFY(Form1->close());
    QCOMPARE(boxes.texts.join(u'\n'), atClose.join(u'\n'));
    QVERIFY(!Form1->isVisible());
    QVERIFY(!Form1->port().Connected());
    QVERIFY(!pty.hasListener());
}

QTEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
