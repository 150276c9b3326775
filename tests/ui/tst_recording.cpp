// File > Record raw stream... through a real pseudo-terminal: the file holds exactly the bytes
// sent while recording; Stop recording, New, the port closing and the window closing each end
// it; a file that cannot be created or a disk that fills shows an error box and leaves the
// reader and the window running.
#include "core/ProcessState.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/FrameText.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/WindowOnPty.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/commands/RecordingControl.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/widgets/SaveDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

using Frame = std::array<std::uint8_t, FrameSize>;

// Joins the frames' raw bytes without separators, which is what a recording is expected to hold.
// sendAndSee builds what goes down the line with appendFrame instead, so the file comparisons need
// both to give the same bytes for a frame.
QByteArray bytesOf(const std::vector<Frame>& frames)
{
    QByteArray bytes;
    for (const Frame& frame : frames)
        bytes.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    return bytes;
}

// The ways a recording can end, one data row each; the switch in
// fileHoldsTheBytesSentWhileRecording acts them out and then makes the same checks after each.
enum class Ending { Stop, StopKey, New, PortClose, WindowClose };

}  // namespace

// QTest's columns and QFETCH carry values by metatype, so the enum has to be declared as one. The
// macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TestRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fileHoldsTheBytesSentWhileRecording_data();
    void fileHoldsTheBytesSentWhileRecording();
    void missingFolderShowsAnErrorAndChangesNothing();
    void fullDiskEndsTheRecordingAndTheWindowGoesOn();
    void noPortNoRecording();
    void removedFolderEndsTheRecordingAndKeepsItsBytes();

private:
    void openWindow();
    // Sends the frames and waits until the last one is on the panel, so the reader has them all.
    void sendAndSee(const std::vector<Frame>& frames);
    void record(const QString& path);
    bool marked() const
    {
        return m_window->windowTitle().endsWith(QString::fromLatin1(RecordingMark));
    }

    // Lives as long as the test object, so files from one test or data row are still there for the
    // next.
    QTemporaryDir m_dir;
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    // Not owned: m_windows holds the window, and cleanup clears this pointer once the window is
    // gone.
    TForm1* m_window = nullptr;
    // Rises by one with each frame made, across all tests, because QTest runs them on one object.
    // A new frame's status then does not repeat the delay of an older frame still on the panel.
    int m_nextDelay = 150;
};

void TestRecording::initTestCase()
{
    prepareApplication();
}

void TestRecording::init()
{
    MissedTicks.store(0);
}

void TestRecording::cleanup()
{
    // The answer is static and would otherwise serve the next test's dialog.
    SaveDialog::setAnswer({});
    // The windows go before the pseudo-terminal, so a window with its port open is not left
    // without the other end.
    m_windows.reset();
    m_window = nullptr;
    m_pty.reset();
}

void TestRecording::openWindow()
{
    openWindowOnPty(m_pty, m_windows, m_window);
}

// The frames must not be empty, since back() is read. A failing check in here leaves this helper
// but not the test that called it.
void TestRecording::sendAndSee(const std::vector<Frame>& frames)
{
    std::vector<std::uint8_t> bytes;
    for (const Frame& frame : frames)
        appendFrame(bytes, frame);
    QVERIFY(m_pty->write(bytes));
    // Both sides are worked out again at each try, so the expected text follows SensorPos if it
    // changes during the wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), statusOf(frames.back(), SensorPos.load()),
                              30000);
}

void TestRecording::record(const QString& path)
{
    // The answer has to be in place before the trigger opens the dialog. It keeps its own copy of
    // the path because it outlives this call, and a dialog with another filter gets no path, so
    // the wrong dialog starts no recording.
    SaveDialog::setAnswer([path](const SaveDialog& dialog) -> std::optional<QString> {
        if (dialog.Filter() != QString::fromLatin1(CaptureFilter))
            return std::nullopt;
        return path;
    });
    m_window->RecordRaw1->trigger();
}

void TestRecording::fileHoldsTheBytesSentWhileRecording_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("Stop recording") << Ending::Stop;
    QTest::newRow("Ctrl+R") << Ending::StopKey;
    QTest::newRow("New") << Ending::New;
    QTest::newRow("port closed by Config") << Ending::PortClose;
    QTest::newRow("window closed") << Ending::WindowClose;
}

void TestRecording::fileHoldsTheBytesSentWhileRecording()
{
    QFETCH(Ending, ending);
    openWindow();
    const QString title = m_window->windowTitle();
    // Sent before the recording starts, so it must be missing from the file; the comparison at the
    // end would show it as extra bytes at the front.
    sendAndSee({frameWithDelay(m_nextDelay++)});

    // The name gets ".bin" as the exports get theirs.
    record(m_dir.filePath(QStringLiteral("run.data")));
    // From the second data row on, this file already exists from the row before. The exact
    // comparison at the end therefore also needs each recording to start the file afresh.
    const QString path = m_dir.filePath(QStringLiteral("run.bin"));
    QVERIFY(m_window->recording().recording());
    QCOMPARE(m_window->recording().path(), path);
    QCOMPARE(m_window->windowTitle(), title + QStringLiteral(" [REC]"));
    QVERIFY(m_window->RecordRaw1->isChecked());
    QVERIFY(m_window->StopRecording1->isEnabled());
    // The key that started it now stops it, and the menu shows it there.
    QVERIFY(m_window->RecordRaw1->shortcut().isEmpty());
    QCOMPARE(m_window->StopRecording1->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    std::vector<Frame> sent;
    for (int i = 0; i < 60; ++i)
        sent.push_back(frameWithDelay(m_nextDelay++));
    sendAndSee(sent);
    // A burst of line noise goes in unchanged too; the framing finds its step again after it.
    const std::vector<std::uint8_t> noise{0, 255, 13, 13, 7, 42, 13};
    QVERIFY(m_pty->write(noise));
    std::vector<Frame> after;
    // The wait is for the last of the four frames, so earlier ones may be lost to the panel while
    // the framing recovers. Their bytes must be in the file all the same.
    for (int i = 0; i < 4; ++i)
        after.push_back(frameWithDelay(m_nextDelay++));
    sendAndSee(after);
    QByteArray expected = bytesOf(sent);
    expected.append(reinterpret_cast<const char*>(noise.data()), qsizetype(noise.size()));
    expected.append(bytesOf(after));

    switch (ending) {
        case Ending::Stop:
            m_window->StopRecording1->trigger();
            break;
        case Ending::StopKey:
            m_window->activateWindow();
            // A window shortcut fires only in the active window, so the key has to wait for the
            // activation.
            QVERIFY(QTest::qWaitForWindowActive(m_window));
            QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
            break;
        case Ending::New:
            m_window->New1->trigger();
            break;
        case Ending::PortClose: {
            // A new position, so that Config reconnects rather than keep the port as it is.
            const auto answered = whenModal([] { return static_cast<QWidget*>(Form2); },
                                            [] {
                                                Form2->setPosition(Form2->position() + 1);
                                                Form2->Button1->click();
                                            });
            m_window->ConfigPort1->trigger();
            QVERIFY(*answered);
            QVERIFY(m_window->port().Connected());  // Config opened it again
            break;
        }
        case Ending::WindowClose:
            // Closing does not delete the window, which m_windows still holds, so the checks below
            // can go on reading its title and actions.
            QVERIFY(m_window->close());
            break;
    }
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(!m_window->RecordRaw1->isChecked());
    QVERIFY(!m_window->StopRecording1->isEnabled());
    QCOMPARE(m_window->RecordRaw1->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY(m_window->StopRecording1->shortcut().isEmpty());
    // Sent after the end and before the file is read, so bytes written too late would show up in
    // the comparison. A closed window is left out, as it has no panel to wait for.
    if (ending != Ending::WindowClose)
        sendAndSee({frameWithDelay(m_nextDelay++)});
    QCOMPARE(fileBytes(path), expected);
}

void TestRecording::missingFolderShowsAnErrorAndChangesNothing()
{
    openWindow();
    const QString title = m_window->windowTitle();
    // The folder "gone" is not created by any test, so creating the file in it fails.
    const QString path = m_dir.filePath(QStringLiteral("gone/run.bin"));
    const auto box = whenErrorBox();
    record(path);
    QVERIFY2(box->startsWith(QStringLiteral("Torvidane|Cannot create file \"%1\". ")
                                 .arg(QDir::toNativeSeparators(path))),
             qPrintable(*box));
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(!m_window->RecordRaw1->isChecked());
    QVERIFY(m_window->port().Connected());
    sendAndSee({frameWithDelay(m_nextDelay++)});
}

void TestRecording::fullDiskEndsTheRecordingAndTheWindowGoesOn()
{
    openWindow();
    // The limit is the whole process's: the run history would meet it too and say so first.
    const auto question = [] {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    whenModal(question, [&] { question()->button(QMessageBox::Yes)->click(); });
    m_window->runs().keepItem()->trigger();
    QVERIFY(!m_window->runs().keeping());
    const QString title = m_window->windowTitle();
    const QString path = m_dir.filePath(QStringLiteral("full.bin"));
    constexpr int Limit = 300;
    std::vector<Frame> sent;
    // 80 frames pass the limit of 300 bytes as soon as a frame has 4 bytes, 80 * 4 = 320.
    for (int i = 0; i < 80; ++i)
        sent.push_back(frameWithDelay(m_nextDelay++));
    QString shown;
    {
        // The inner block ends this object's life before the file is compared and more frames are
        // sent.
        FileSizeLimit limit(Limit);
        QVERIFY(limit.isLowered());
        record(path);
        QVERIFY(m_window->recording().recording());
        // Set up after the recording has started, so the box it catches comes from writing and not
        // from creating the file.
        const auto box = whenErrorBox();
        sendAndSee(sent);
        // The panel may show the last frame before the failed write is reported, hence a wait of
        // its own.
        QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
        shown = *box;
    }
    QVERIFY2(
        shown.startsWith(QStringLiteral("Torvidane|Recording stopped. Cannot write file \"%1\". ")
                             .arg(QDir::toNativeSeparators(path))),
        qPrintable(shown));
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(m_window->windowTitle(), title);
    // What fitted is readable and is the stream's beginning.
    QCOMPARE(fileBytes(path), bytesOf(sent).left(Limit));
    // The reader and the window go on.
    QVERIFY(m_window->port().Connected());
    sendAndSee({frameWithDelay(m_nextDelay++)});
}

void TestRecording::noPortNoRecording()
{
    // Built without openWindowOnPty, so the window has no pseudo-terminal and no open port.
    m_windows = std::make_unique<ProgramWindows>();
    m_window = m_windows->window();
    const auto box = whenErrorBox();
    record(m_dir.filePath(QStringLiteral("never.bin")));
    QVERIFY2(box->contains(QStringLiteral("No port is open")), qPrintable(*box));
    QVERIFY(!m_window->recording().recording());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never.bin"))));
}

void TestRecording::removedFolderEndsTheRecordingAndKeepsItsBytes()
{
#ifndef Q_OS_UNIX
    QSKIP("an open file's folder cannot be removed here");
#else
    openWindow();
    const QString title = m_window->windowTitle();
    const QString folder = m_dir.filePath(QStringLiteral("runs"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/removed.bin");
    record(path);
    QVERIFY(marked());
    std::vector<Frame> sent;
    for (int i = 0; i < 20; ++i)
        sent.push_back(frameWithDelay(m_nextDelay++));
    sendAndSee(sent);
    // All the bytes must have reached the file before its folder goes, or the removal would race
    // with the writing. Each try makes a new QFileInfo, so no cached size is compared.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), bytesOf(sent).size(), 10000);
    const auto box = whenErrorBox();
    // On Unix an open file keeps its content after its name is removed, which is why the bytes can
    // still be saved.
    QVERIFY(QDir(folder).removeRecursively());
    // Told at once, with no more bytes coming; the mark goes and the bytes are kept.
    QTRY_VERIFY_WITH_TIMEOUT(!box->isEmpty(), 10000);
    // The same name one folder up, beside the removed "runs": runs/removed.bin becomes
    // removed.bin.
    const QString kept = m_dir.filePath(QStringLiteral("removed.bin"));
    QVERIFY2(box->startsWith(QStringLiteral("Torvidane|Recording stopped. \"%1\" was removed")
                                 .arg(QDir::toNativeSeparators(path))),
             qPrintable(*box));
    QVERIFY2(box->contains(QDir::toNativeSeparators(kept)), qPrintable(*box));
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(m_window->windowTitle(), title);
    QCOMPARE(fileBytes(kept), bytesOf(sent));
    QVERIFY(m_window->port().Connected());
    sendAndSee({frameWithDelay(m_nextDelay++)});
#endif
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
