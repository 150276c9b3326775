// The run history through a real pseudo-terminal: each measurement's run holds exactly the bytes
// the port received meanwhile, File > New and a Config reconnection start the next; a disk that
// fills stops the history with one message while the table keeps filling; the setting turns it
// off; File > Recent runs lists the runs and opens one as a capture.
#include "core/ProcessState.h"
#include "storage/RunFolder.h"
#include "storage/StorageNames.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/FrameText.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/WindowOnPty.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/widgets/StatusPanel.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

using Frame = std::array<std::uint8_t, FrameSize>;

enum class Next { New, Config };

}  // namespace

Q_DECLARE_METATYPE(Next)

class TestRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void eachMeasurementIsARunOfTheBytesReceived_data();
    void eachMeasurementIsARunOfTheBytesReceived();
    void fullDiskStopsTheHistoryWithOneMessage();
    void settingTurnsTheHistoryOff();
    void recentRunsListsAndOpensThem();

private:
    // Sends bytes and waits until the frame shown last is on the panel, so the reader has them.
    void sendAndSee(const QByteArray& bytes, const Frame& last);
    // n frames, each with a delay of its own; appended to sent.
    Frame sendFrames(int n, QByteArray& sent);
    void reconnectByConfig();

    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
    int m_nextDelay = 150;
};

void TestRuns::initTestCase()
{
    prepareApplication();
}

void TestRuns::init()
{
    MissedTicks.store(0);
}

void TestRuns::cleanup()
{
    m_windows.reset();
    m_window = nullptr;
    m_pty.reset();
}

void TestRuns::sendAndSee(const QByteArray& bytes, const Frame& last)
{
    QVERIFY(m_pty->write(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(last, SensorPos.load()), 30000);
}

Frame TestRuns::sendFrames(int n, QByteArray& sent)
{
    QByteArray bytes;
    Frame frame{};
    for (int i = 0; i < n; ++i) {
        frame = frameWithDelay(m_nextDelay++);
        bytes.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }
    sendAndSee(bytes, frame);
    sent += bytes;
    return frame;
}

void TestRuns::reconnectByConfig()
{
    // A new position: Config with nothing changed would keep the port and its run.
    const auto answered = whenModal([] { return static_cast<QWidget*>(Form2); },
                                    [] {
                                        Form2->setPosition(Form2->position() + 1);
                                        Form2->Button1->click();
                                    });
    m_window->ConfigPort1->trigger();
    QVERIFY(*answered);
    QVERIFY(m_window->port().Connected());
}

void TestRuns::eachMeasurementIsARunOfTheBytesReceived_data()
{
    QTest::addColumn<Next>("next");
    QTest::newRow("File > New") << Next::New;
    QTest::newRow("Config reconnects") << Next::Config;
}

void TestRuns::eachMeasurementIsARunOfTheBytesReceived()
{
    QFETCH(Next, next);
    openWindowOnPty(m_pty, m_windows, m_window);
    // The run starts with the port: nothing is lost before a first command.
    const QString first = m_window->runs().currentRun();
    QVERIFY(!first.isEmpty());
    QCOMPARE(QFileInfo(first).absolutePath(),
             QDir(m_windows->dataDir()).absoluteFilePath(QStringLiteral("Torvidane/runs")));
    QByteArray firstBytes;
    // More than a second of frames: a shorter run is removed when the next one starts.
    sendFrames(100, firstBytes);
    // Line noise is part of what was received.
    const QByteArray noise("\x00\xff\r\r\x07*\r", 7);
    QVERIFY(m_pty->write(std::vector<std::uint8_t>(noise.begin(), noise.end())));
    firstBytes += noise;
    sendFrames(5, firstBytes);
    // What the window filed is what the run's capture decodes to.
    const std::uint64_t filed = Table.readAll().stats[43].frames;
    QVERIFY(filed >= 100);

    if (next == Next::New)
        m_window->New1->trigger();
    else
        reconnectByConfig();
    const QString second = m_window->runs().currentRun();
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    QByteArray secondBytes;
    sendFrames(25, secondBytes);
    QVERIFY(m_window->close());
    QVERIFY(m_window->runs().currentRun().isEmpty());

    QCOMPARE(fileBytes(first), firstBytes);
    QCOMPARE(fileBytes(second), secondBytes);
    const std::vector<RunInfo> runs = listRuns(m_window->runs().folder());
    QCOMPARE(runs.size(), std::size_t(2));
    QCOMPARE(runs[0].capturePath, second);
    QCOMPARE(runs[1].capturePath, first);
    const QString device = QString::fromStdString(m_pty->slavePath());
    QCOMPARE(runs[0].sensorPos, int(DefaultSensorPos) + (next == Next::Config ? 1 : 0));
    QCOMPARE(runs[1].sensorPos, int(DefaultSensorPos));
    for (const RunInfo& run : runs) {
        QCOMPARE(run.port, device);
        QVERIFY(run.ended());
        QCOMPARE(run.minRpm, 4300);
        QCOMPARE(run.maxRpm, 4300);
    }
    QCOMPARE(runs[1].frames, filed);
    QCOMPARE(runs[0].frames, std::uint64_t(25));
}

void TestRuns::fullDiskStopsTheHistoryWithOneMessage()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    openWindowOnPty(m_pty, m_windows, m_window);
    const QString run = m_window->runs().currentRun();
    QVERIFY(!run.isEmpty());
    constexpr int Limit = 300;
    QByteArray sent;
    QString shown;
    {
        FileSizeLimit limit(Limit);
        QVERIFY(limit.isLowered());
        const auto box = whenErrorBox();
        sendFrames(60, sent);
        QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
        shown = *box;
    }
    QVERIFY2(shown.startsWith(QStringLiteral("Torvidane|The run history has stopped: Cannot write "
                                             "file \"%1\". ")
                                  .arg(QDir::toNativeSeparators(run))),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("The measurement goes on")), qPrintable(shown));
    QVERIFY(m_window->runs().stopped());
    QVERIFY(m_window->runs().currentRun().isEmpty());
    // What fitted is the stream's beginning.
    QCOMPARE(fileBytes(run), sent.left(Limit));

    // The measurement goes on, with no further run and no further message: New neither.
    const auto later = whenErrorBox();
    const std::uint64_t before = Table.readAll().stats[43].frames;
    sendFrames(10, sent);
    m_window->New1->trigger();
    sendFrames(10, sent);
    QCOMPARE(Table.readAll().stats[43].frames, std::uint64_t(10));
    QVERIFY(before >= 60);
    QVERIFY(m_window->runs().currentRun().isEmpty());
    QTest::qWait(300);
    QVERIFY2(later->isEmpty(), qPrintable(*later));
    QCOMPARE(listRuns(m_window->runs().folder()).size(), std::size_t(1));
#endif
}

void TestRuns::settingTurnsTheHistoryOff()
{
    m_pty = std::make_unique<PseudoTerminal>();
    m_windows =
        std::make_unique<ProgramWindows>(QStringList(), QString::fromStdString(m_pty->slavePath()));
    m_window = m_windows->window();
    // Saved as the window saves them, the history off beside the port and the position.
    m_window->settings().write(QString::fromStdString(m_pty->slavePath()), DefaultSensorPos);
    m_window->settings().writeText(HistoryValueName, QStringLiteral("0"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    QVERIFY(!m_window->runs().keeping());
    QVERIFY(!m_window->runs().keepItem()->isChecked());
    QVERIFY(m_window->runs().currentRun().isEmpty());
    QByteArray sent;
    sendFrames(5, sent);
    m_window->New1->trigger();
    sendFrames(5, sent);
    QVERIFY(listRuns(m_window->runs().folder()).empty());

    // Turned on again, what arrives from then on is kept; the choice is saved with the port.
    m_window->runs().keepItem()->trigger();
    QVERIFY(m_window->runs().keeping());
    const QString run = m_window->runs().currentRun();
    QVERIFY(!run.isEmpty());
    QByteArray kept;
    sendFrames(int(FramesOfASecond), kept);
    m_window->New1->trigger();
    QVERIFY(!m_window->runs().currentRun().isEmpty());
    QVERIFY(m_window->runs().currentRun() != run);
    QVERIFY(m_window->close());
    QCOMPARE(fileBytes(run), kept);
    QCOMPARE(m_windows->stored(QString::fromLatin1(HistoryValueName)), QStringLiteral("1"));
}

void TestRuns::recentRunsListsAndOpensThem()
{
    openWindowOnPty(m_pty, m_windows, m_window);
    QMenu* menu = m_window->RecentRuns1;
    QCOMPARE(m_window->File1->actions().contains(menu->menuAction()), true);
    const QString first = m_window->runs().currentRun();
    QByteArray bytes;
    sendFrames(100, bytes);
    m_window->New1->trigger();
    sendFrames(3, bytes);

    // The runs are read on the listing's own thread: the menu shows them once they are.
    const QString device = QString::fromStdString(m_pty->slavePath());
    const QRegularExpression finished(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, \\d:\\d\\d, %1, 100 frames, "
                       "4300-4300 rpm$")
            .arg(QRegularExpression::escape(device)));
    // The run being recorded with the frames it holds so far, as its writer has them on disk.
    const QString recording = QStringLiteral(", now, %1, 3 frames (recording)").arg(device);
    const auto listed = [&] {
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> shown = menu->actions();
        return shown.size() == 4 && shown[0]->text().endsWith(recording) &&
               finished.match(shown[1]->text()).hasMatch();
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 4);  // the run recorded, the one before, a separator, the setting
    QVERIFY(!items[0]->isEnabled());
    QVERIFY2(finished.match(items[1]->text()).hasMatch(), qPrintable(items[1]->text()));
    QVERIFY(items[1]->isEnabled());
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3], m_window->runs().keepItem());

    // Opened as a capture: the port closes, which ends the run being recorded.
    items[1]->trigger();
    QVERIFY(m_window->capture().shown());
    QCOMPARE(m_window->capture().path(), first);
    QCOMPARE(m_window->Panel1->text(),
             QStringLiteral("CAPTURE %1: 100 frames").arg(QFileInfo(first).fileName()));
    QVERIFY(!m_window->port().Connected());
    QVERIFY(m_window->runs().currentRun().isEmpty());
    QCOMPARE(Table.readAll().stats[43].frames, std::uint64_t(100));
}

QTEST_MAIN(TestRuns)
#include "tst_runs.moc"
