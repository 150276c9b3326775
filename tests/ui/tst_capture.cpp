// File > Open capture... and --open-capture: the table a capture gives is the one
// torvidane-decode gives for the same file, also after Config changed the sensor position; the
// panel says what is shown and the watchdog leaves it; a file that is no capture changes nothing.
#include "core/CellText.h"
#include "core/ProcessState.h"
#include "core/TextTable.h"
#include "storage/TextExport.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/forms/Unit2.h"
#include "ui/widgets/OpenDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <random>
#include <vector>

namespace {

// A run through the rev range with some line noise: frames with 13 in their data, garbage
// between frames, a frame cut short. Deterministic.
QByteArray captureBytes(int frames)
{
    // The fixed seed makes the garbage bytes the same on each run, so a mismatch between window
    // and tool can be reproduced.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        // The period sweeps from 2200 up to at most 38199, which fits 16 bits. The sweep wraps: at
        // i = 973, 973 * 37 = 36001, so the period is 2201 again. The 3000-frame capture therefore
        // passes over the same range several times, with other delays.
        const auto period = static_cast<std::uint16_t>(2200 + (i * 37) % 36000);
        // At i = 100 the period is 5900 and the delay 5900 / 40 + 10 = 157. The i % 90 term keeps
        // the delay from being a fixed share of the period.
        const auto delay = static_cast<std::uint16_t>(period / 40 + i % 90);
        appendFrame(bytes, frameBytes(500, static_cast<std::uint16_t>(500 + i % 3), delay, period,
                                      static_cast<std::uint8_t>(110 + i % 40),
                                      static_cast<std::uint8_t>(12 + i % 3)));
        // Seven garbage bytes follow frames 5, 102, 199 and so on, so even the 200-frame capture
        // has three such runs.
        if (i % 97 == 5) {
            for (int g = 0; g < 7; ++g)
                bytes.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    // The size is passed because frame data may hold zero bytes. QByteArray copies the bytes, so
    // the vector may go away on return.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Gives the expected table as the tool prints it. On failure it returns the error text instead of
// an empty array, so the comparison that fails shows the reason.
QByteArray decodeTool(const QString& path, int sensorPos)
{
    QProcess tool;
    tool.start(QStringLiteral(DECODE_PATH),
               {QStringLiteral("--table"), QStringLiteral("--sensor-pos"),
                QString::number(sensorPos), path});
    // waitForFinished also returns false when the tool could not be started; the error output may
    // then be empty and only the prefix remains.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QByteArray("torvidane-decode failed: ") + tool.readAllStandardError();
    return tool.readAllStandardOutput();
}

// The frames the tool decodes from the file: one status line each (every frame of these
// captures is in range, so every frame framed is accepted).
int toolFrames(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral(DECODE_PATH), {path});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return -1;
    // Without --table the tool prints status lines, so counting newlines counts frames. The -1
    // above is a number no real count can equal.
    return int(tool.readAllStandardOutput().count('\n'));
}

// Builds the panel text from the bare file name and the tool's own count. The number given to
// captureBytes is not used, so the expectation does not depend on how the garbage affects framing.
QString panelOf(const QString& path)
{
    return QStringLiteral("CAPTURE %1: %2 frames")
        .arg(QFileInfo(path).fileName())
        .arg(toolFrames(path));
}

// Renders the global Table as text, so it can be compared byte for byte with the tool's output,
// line ends included.
QByteArray windowTable()
{
    return QByteArray::fromStdString(formatTextTable(tableRows(Table)));
}

// Has to be called before OpenCapture1 is triggered. The path is captured by value because the
// lambda runs later, after this function has returned.
void answerOpen(const QString& path)
{
    OpenDialog::setAnswer([path](const OpenDialog&) { return std::optional<QString>(path); });
}

}  // namespace

// Each test builds its own window through openWindow, while the temporary folder and the program's
// globals outlive a single test. That is why init resets the globals and cleanup drops the dialog
// answer and the windows.
class TestCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tableEqualsTheDecodeToolAtTwoPositions();
    void watchdogLeavesTheCaptureOnThePanel();
    void notACaptureChangesNothing_data();
    void notACaptureChangesNothing();
    void openingClosesTheOpenPort();
    void newLeavesTheCapture();
    void configAtTheSamePositionGoesBackToThePort();
    void startCaptureOpensNoPort();
    void captureSessionSavesReferenceAndTolerance_data();
    void captureSessionSavesReferenceAndTolerance();

private:
    void openWindow(const QString& startPort = {});
    QString writeCapture(const QString& name, const QByteArray& bytes);

    // Shared by all tests of the run, so a later test that writes run.bin replaces the earlier
    // one.
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Points into what m_windows owns; valid only between openWindow and cleanup.
    TForm1* m_window = nullptr;
};

void TestCapture::initTestCase()
{
    prepareApplication();
    QVERIFY(m_dir.isValid());
}

void TestCapture::init()
{
    // Both values are global and would carry over: one test leaves SensorPos at 31, while others
    // compare with a decode at position 12.
    MissedTicks.store(0);
    SensorPos.store(DefaultSensorPos);
}

void TestCapture::cleanup()
{
    // Without this, a path answered in one test would still be answered in the next.
    OpenDialog::setAnswer({});
    m_windows.reset();
    m_window = nullptr;
}

// Creates the window but does not show it. Tests about start-up call show() themselves, so they
// can set things such as the start capture first.
void TestCapture::openWindow(const QString& startPort)
{
    m_windows = std::make_unique<ProgramWindows>(QStringList(), startPort);
    m_window = m_windows->window();
}

QString TestCapture::writeCapture(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    writeBytes(path, bytes);
    return path;
}

void TestCapture::tableEqualsTheDecodeToolAtTwoPositions()
{
    const QString path = writeCapture(QStringLiteral("run.bin"), captureBytes(3000));
    openWindow();
    answerOpen(path);
    m_window->OpenCapture1->trigger();
    QVERIFY(m_window->capture().shown());
    const QByteArray at12 = decodeTool(path, 12);
    // Rules out a tool error message or a nearly empty table, with which the next comparison would
    // prove little.
    QVERIFY(at12.count('\n') > 100);
    QCOMPARE(windowTable(), at12);
    // The grid shows it at once, without waiting for a tick.
    const int bin = 43;
    // Checked first, so that the cell comparison below is about a real value and not two blanks.
    QVERIFY(Table.readBin(bin).filled());
    QCOMPARE(m_window->cellText(1, gridRowOfBin(bin)),
             QString::fromStdString(cellTexts(Table.readBin(bin)).delay));

    // Config with a new position decodes the same capture again at it.
    const auto answered = whenModal([] { return static_cast<QWidget*>(Form2); },
                                    [] {
                                        Form2->setPosition(31);
                                        Form2->Button1->click();
                                    });
    // The handler above must be in place before this, since it is what answers the modal form.
    m_window->ConfigPort1->trigger();
    QVERIFY(*answered);
    QCOMPARE(SensorPos.load(), 31);
    QVERIFY(m_window->capture().shown());
    const QByteArray at31 = decodeTool(path, 31);
    // If the position had no effect on the decode, the next comparison could pass without a second
    // decode at all.
    QVERIFY(at31 != at12);
    QCOMPARE(windowTable(), at31);
    // A changed position keeps the capture and leaves the port alone; an unchanged one goes back
    // to the port, as configAtTheSamePositionGoesBackToThePort checks.
    QVERIFY(!m_window->port().Connected());
}

void TestCapture::watchdogLeavesTheCaptureOnThePanel()
{
    const QByteArray bytes = captureBytes(321);
    const QString path = writeCapture(QStringLiteral("short run.bin"), bytes);
    openWindow();
    answerOpen(path);
    m_window->OpenCapture1->trigger();
    const QString shown = panelOf(path);
    // Pins the wording with a literal, including a file name with a space, so the check does not
    // rest on panelOf alone.
    QVERIFY(shown.startsWith(QStringLiteral("CAPTURE short run.bin: ")));
    QCOMPARE(m_window->Panel1->text(), shown);
    // Eight ticks are twice the four that bring up NO CONNECTION in newLeavesTheCapture.
    for (int tick = 0; tick < 8; ++tick)
        m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), shown);
    QCOMPARE(windowTable(), decodeTool(path, 12));
}

void TestCapture::notACaptureChangesNothing_data()
{
    // Values starting with "-" are markers that notACaptureChangesNothing turns into a path; other
    // values are written to a file as they are.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // Starts with the quote that closes the file name in the message.
    const QString notCapture = QStringLiteral("\" is not a capture: no sensor frame found in it.");
    QTest::newRow("text") << QByteArray("RPM,Delay,Deg,Volt L,Volt H;").repeated(40) << notCapture;
    QTest::newRow("empty") << QByteArray() << notCapture;
    QTest::newRow("missing") << QByteArray("-") << QStringLiteral("Cannot read file \"");
#ifdef Q_OS_UNIX
    // Refused before any read: each would wait in open() or read for ever.
    QTest::newRow("FIFO without a writer")
        << QByteArray("-fifo") << QStringLiteral("It is a FIFO (named pipe), not a file.");
    QTest::newRow("/dev/zero") << QByteArray("-/dev/zero")
                               << QStringLiteral("It is a device, not a file.");
    QTest::newRow("folder") << QByteArray("-folder")
                            << QStringLiteral("It is a folder, not a file.");
#endif
}

void TestCapture::notACaptureChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QString path;
    // Markers are matched exactly. A new one needs its own branch here, or it would be written to
    // notes.bin as content.
    if (bytes == "-") {
        path = m_dir.filePath(QStringLiteral("nowhere.bin"));
    } else if (bytes == "-/dev/zero") {
        path = QStringLiteral("/dev/zero");
    } else if (bytes == "-folder") {
        path = m_dir.filePath(QStringLiteral("folder.bin"));
        QVERIFY(QDir().mkpath(path));
    } else if (bytes == "-fifo") {
#ifdef Q_OS_UNIX
        path = m_dir.filePath(QStringLiteral("fifo.bin"));
        // mkfifo fails if the path already exists.
        QFile::remove(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    } else {
        path = writeCapture(QStringLiteral("notes.bin"), bytes);
    }
    openWindow();
    // Gives the table, the grid and the panel something to lose, so that a refused file which
    // cleared any of them would be noticed.
    Table.FileBin(50, 300, 7, 125, 14);
    m_window->RefreshGrid();
    m_window->ShowStatusLine(QStringLiteral("RPM = 5000, 300uS, 7deg, L12.5v, H14v"));
    const QByteArray tableBefore = windowTable();
    answerOpen(path);
    // Set up before the trigger so that it can answer the error box. If no box appears, the text
    // lacks the expected start and the first check below fails.
    const auto box = whenErrorBox();
    m_window->OpenCapture1->trigger();
    QVERIFY2(box->startsWith(QStringLiteral("Torvidane|")), qPrintable(*box));
    QVERIFY2(box->contains(expected), qPrintable(*box));
    QVERIFY2(box->contains(QFileInfo(path).fileName()), qPrintable(*box));
    QCOMPARE(windowTable(), tableBefore);
    QCOMPARE(m_window->cellText(1, gridRowOfBin(50)), QStringLiteral("300"));
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("RPM = 5000, 300uS, 7deg, L12.5v, H14v"));
    QVERIFY(!m_window->capture().shown());
}

void TestCapture::openingClosesTheOpenPort()
{
    PseudoTerminal pty;
    const QString path = writeCapture(QStringLiteral("run.bin"), captureBytes(500));
    openWindow(QString::fromStdString(pty.slavePath()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->port().Connected());
    answerOpen(path);
    m_window->OpenCapture1->trigger();
    QVERIFY(!m_window->port().Connected());
    // The port object must report closed at once, but the far end of the terminal is polled, as it
    // may notice the close later.
    QTRY_VERIFY_WITH_TIMEOUT(!pty.hasListener(), 30000);
    QCOMPARE(windowTable(), decodeTool(path, 12));
    QCOMPARE(m_window->Panel1->text(), panelOf(path));
}

void TestCapture::configAtTheSamePositionGoesBackToThePort()
{
    PseudoTerminal pty;
    const QString path = writeCapture(QStringLiteral("run.bin"), captureBytes(500));
    openWindow(QString::fromStdString(pty.slavePath()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    answerOpen(path);
    m_window->OpenCapture1->trigger();
    QVERIFY(!m_window->port().Connected());

    // Only the button is clicked, so the position stays as it was.
    const auto answered =
        whenModal([] { return static_cast<QWidget*>(Form2); }, [] { Form2->Button1->click(); });
    m_window->ConfigPort1->trigger();
    QVERIFY(*answered);
    QVERIFY(m_window->port().Connected());
    QVERIFY(pty.hasListener());
    QVERIFY(!m_window->capture().shown());
    // A fresh table: live frames never land among the capture's.
    QCOMPARE(windowTable(), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    // Sent only after the empty table was checked. The bytes arrive through the event loop, so the
    // panel is polled for up to five seconds.
    const auto frame = frameBytes(500, 500, 200, 10000);
    QVERIFY(pty.write(std::span<const std::uint8_t>(frame)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(),
                              QStringLiteral("RPM = 4300, 281uS, 5deg, L12.5v, H14v"), 5000);
}

void TestCapture::newLeavesTheCapture()
{
    const QString path = writeCapture(QStringLiteral("run.bin"), captureBytes(500));
    openWindow();
    answerOpen(path);
    m_window->OpenCapture1->trigger();
    QVERIFY(m_window->capture().shown());
    m_window->New1->trigger();
    QVERIFY(!m_window->capture().shown());
    QCOMPARE(windowTable(), QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n"));
    // The watchdog is back: no frame for four ticks reads as no connection.
    for (int tick = 0; tick < 4; ++tick)
        m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), QStringLiteral("NO CONNECTION"));
}

void TestCapture::startCaptureOpensNoPort()
{
    PseudoTerminal pty;
    const QString path = writeCapture(QStringLiteral("start.bin"), captureBytes(800));
    openWindow(QString::fromStdString(pty.slavePath()));
    // Must come before show(): the checks below expect the capture to be loaded and the port left
    // closed once the window is exposed.
    m_window->setStartCapture(path);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(!m_window->port().Connected());
    QVERIFY(!pty.hasListener());
    QCOMPARE(m_window->Panel1->text(), panelOf(path));
    QCOMPARE(windowTable(), decodeTool(path, 12));
    // The port is listed, so Config can connect later.
    QCOMPARE(Form2->portCount(), 1);
}

void TestCapture::captureSessionSavesReferenceAndTolerance_data()
{
    QTest::addColumn<bool>("portListed");
    QTest::newRow("a port listed") << true;
    QTest::newRow("no port at all") << false;
}

void TestCapture::captureSessionSavesReferenceAndTolerance()
{
    QFETCH(bool, portListed);
    PseudoTerminal pty;
    openWindow(portListed ? QString::fromStdString(pty.slavePath()) : QString());
    // Settings of an earlier live session.
    {
        // Written after openWindow because the file name comes from the window's settings, and
        // before show(). The enclosing braces destroy the QFile, which flushes and closes it in
        // time.
        QFile store(m_window->settings().fileName());
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write("[General]\nPort=/dev/ttyS9\nSensorPos=20\n");
    }
    const QString reference = m_dir.filePath(QStringLiteral("ref.txt"));
    writeTextExport(reference,
                    {{"2000", "300", "12", "12", "14"}, {"3000", "300", "20", "12", "14"}});
    m_window->setStartCapture(writeCapture(QStringLiteral("session.bin"), captureBytes(200)));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->capture().shown());
    m_window->reference().load(reference);
    m_window->reference().setTolerance(4);
    // Closing is the step under test: the stored values are read only after it.
    QVERIFY(m_window->close());
    QCOMPARE(m_windows->stored(QStringLiteral("Reference")), reference);
    QCOMPARE(m_windows->stored(QStringLiteral("Tolerance")), QStringLiteral("4"));
    if (!portListed) {
        // Nothing to choose from: the earlier port and position stay as they were.
        QCOMPARE(m_windows->stored(QStringLiteral("Port")), QStringLiteral("/dev/ttyS9"));
        QCOMPARE(m_windows->stored(QStringLiteral("SensorPos")), QStringLiteral("20"));
    }
}

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
