// The bench view in the real window on a live port: the main window's keys work with the bench
// view focused, full screen or not, and its buttons are the main window's actions; a frame's
// status line reaches the panel and its figures the bench view; a capture opened while frames
// arrive replaces every live figure at once; the main window's menus stay as they are; and
// pictures of the view with its buttons in both looks.
#include "core/FrameFigures.h"
#include "core/ProcessState.h"
#include "core/StatusText.h"
#include "tests/common/BenchViewOpen.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/WindowOnPty.h"
#include "tools/common/PseudoTerminal.h"
#include "ui/bench/BenchButtons.h"
#include "ui/bench/BenchDigits.h"
#include "ui/bench/BenchLampBar.h"
#include "ui/bench/BenchStrip.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RecordingControl.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/SaveDialog.h"
#include "ui/widgets/StatusPanel.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

// How long a frame may take through the pseudo-terminal, the reader and the window's relay on a
// loaded machine (under a sanitizer, on two cores).
constexpr int PortMs = 30000;

using Frame = std::array<std::uint8_t, FrameSize>;

// The actions the bench view carries, by their menu names.
const char* const SharedActions[] = {"New1",           "SaveAs1",      "Export1", "RecordRaw1",
                                     "StopRecording1", "OpenCapture1", "Quit1"};

std::vector<std::uint8_t> bytesOf(const std::vector<Frame>& frames)
{
    std::vector<std::uint8_t> bytes;
    for (const Frame& frame : frames)
        appendFrame(bytes, frame);
    return bytes;
}

// n frames climbing through the speeds, the left count below the right: POSITIVE.
std::vector<Frame> climbing(int n, std::uint16_t left = 100, std::uint16_t right = 200)
{
    std::vector<Frame> frames;
    for (int i = 0; i < n; ++i) {
        const auto period = static_cast<std::uint16_t>(12000 - (i * 53) % 8000);
        frames.push_back(frameBytes(left, right, static_cast<std::uint16_t>(period / 50 + i % 7),
                                    period, static_cast<std::uint8_t>(118 + i % 9), 14));
    }
    return frames;
}

QString lineOf(const Frame& frame)
{
    return QString::fromStdString(StatusLine(*measure(parseFrame(frame), DefaultSensorPos)));
}

FigureTexts textsOf(const Frame& frame)
{
    return figureTexts(frameFigures(*measure(parseFrame(frame), DefaultSensorPos)));
}

QStringList shown(const FigureTexts& t)
{
    QStringList texts;
    for (const std::string* s :
         {&t.rpm, &t.advance, &t.delay, &t.voltLow, &t.voltHigh, &t.polarity})
        texts << QString::fromStdString(*s);
    return texts;
}

// The menus as text, in order: "File/&New Ctrl+N", "File/-", ...
QStringList menuLines(QMenuBar* bar)
{
    QStringList lines;
    for (QAction* top : bar->actions()) {
        lines << top->text();
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            lines << top->text() + QLatin1Char('/') +
                         (item->isSeparator()
                              ? QStringLiteral("-")
                              : item->text() + QLatin1Char(' ') + item->shortcut().toString());
        }
    }
    return lines;
}

}  // namespace

class TestBenchLive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keysWithTheBenchViewFocused_data();
    void keysWithTheBenchViewFocused();
    void buttonsAreTheMainWindowsActions();
    void inFrontAgainAfterADialog_data();
    void inFrontAgainAfterADialog();
    void frameReachesPanelAndBenchViewAlike();
    void stripOpensOnWhatWasMeasured();
    void captureOpenedWhileLive_data();
    void captureOpenedWhileLive();
    void menusAsTheyWere();
    void picturesInBothLooks();

private:
    BenchWindow* openBenchView();
    void send(const std::vector<Frame>& frames);
    void startRecording();

    QTemporaryDir m_dir;
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
};

void TestBenchLive::initTestCase()
{
    prepareApplication();
    QVERIFY(m_dir.isValid());
}

void TestBenchLive::init()
{
    MissedTicks.store(0);
    SensorPos.store(DefaultSensorPos);
    // Every dialog a key opens is cancelled, unless a test answers it.
    SaveDialog::setAnswer([](const SaveDialog&) { return std::optional<QString>(); });
    OpenDialog::setAnswer([](const OpenDialog&) { return std::optional<QString>(); });
    openWindowOnPty(m_pty, m_windows, m_window);
}

void TestBenchLive::cleanup()
{
    SaveDialog::setAnswer({});
    OpenDialog::setAnswer({});
    m_windows.reset();
    m_pty.reset();
    m_window = nullptr;
}

BenchWindow* TestBenchLive::openBenchView()
{
    return openBenchViewOf(*m_window);
}

void TestBenchLive::send(const std::vector<Frame>& frames)
{
    QVERIFY(m_pty->write(bytesOf(frames)));
}

void TestBenchLive::startRecording()
{
    const QString path = m_dir.filePath(QStringLiteral("rec.bin"));
    SaveDialog::setAnswer([path](const SaveDialog& dialog) -> std::optional<QString> {
        if (dialog.Filter() != QString::fromLatin1(CaptureFilter))
            return std::nullopt;
        return path;
    });
    m_window->RecordRaw1->trigger();
    QVERIFY(m_window->recording().recording());
}

void TestBenchLive::keysWithTheBenchViewFocused_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("recording");
    const struct {
        const char* keys;
        const char* action;
        bool recording;
    } rows[] = {
        {"Ctrl+N", "New1", false},          {"Ctrl+S", "SaveAs1", false},
        {"Ctrl+E", "Export1", false},       {"Ctrl+R", "RecordRaw1", false},
        {"Ctrl+R", "StopRecording1", true}, {"Ctrl+O", "OpenCapture1", false},
        {"Ctrl+Q", "Quit1", false},
    };
    for (bool fullScreen : {false, true}) {
        for (const auto& row : rows) {
            QTest::addRow("%s%s%s", row.keys, row.recording ? " while recording" : "",
                          fullScreen ? ", full screen" : "")
                << QString::fromLatin1(row.keys) << QString::fromLatin1(row.action) << fullScreen
                << row.recording;
        }
    }
}

void TestBenchLive::keysWithTheBenchViewFocused()
{
    QFETCH(QString, keys);
    QFETCH(QString, action);
    QFETCH(bool, fullScreen);
    QFETCH(bool, recording);
    if (recording)
        startRecording();
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    if (fullScreen) {
        view->showFullScreen();
        QTRY_VERIFY(view->isFullScreen());
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* name : SharedActions) {
        auto* shared = m_window->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(shared, name);
        spies.push_back(std::make_unique<QSignalSpy>(shared, &QAction::triggered));
    }
    QTest::keySequence(view, QKeySequence(keys));
    // That one action, once, and no other.
    for (std::size_t i = 0; i < spies.size(); ++i) {
        const bool expected = action == QString::fromLatin1(SharedActions[i]);
        QVERIFY2(spies[i]->count() == (expected ? 1 : 0), SharedActions[i]);
    }
    if (action == QStringLiteral("StopRecording1"))
        QVERIFY(!m_window->recording().recording());
    if (action == QStringLiteral("Quit1")) {
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(!view->isVisible());
    }
}

void TestBenchLive::buttonsAreTheMainWindowsActions()
{
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    BenchButtons* buttons = view->buttons();
    QToolButton* newRun = buttons->newRunButton();
    QToolButton* record = buttons->recordButton();
    for (QToolButton* button : {newRun, record, buttons->lookButton(), buttons->fullScreenButton()})
        QVERIFY2(button->isVisible() && button->height() >= 48, qPrintable(button->objectName()));
    QCOMPARE(newRun->text(), QStringLiteral("New run"));
    QCOMPARE(newRun->defaultAction(), m_window->New1);
    QSignalSpy newRuns(m_window->New1, &QAction::triggered);
    QTest::mouseClick(newRun, Qt::LeftButton);
    QCOMPARE(newRuns.count(), 1);
    // Enabling is the action's.
    m_window->New1->setEnabled(false);
    QVERIFY(!newRun->isEnabled());
    m_window->New1->setEnabled(true);
    QVERIFY(newRun->isEnabled());

    // One button records and stops, as one key does.
    QCOMPARE(record->text(), QStringLiteral("Record"));
    QCOMPARE(record->defaultAction(), m_window->RecordRaw1);
    const QString path = m_dir.filePath(QStringLiteral("button.bin"));
    SaveDialog::setAnswer([path](const SaveDialog&) { return std::optional<QString>(path); });
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(m_window->recording().recording());
    QCOMPARE(record->text(), QStringLiteral("Stop recording"));
    QCOMPARE(record->defaultAction(), m_window->StopRecording1);
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(!m_window->recording().recording());
    QCOMPARE(record->text(), QStringLiteral("Record"));

    QTest::mouseClick(buttons->fullScreenButton(), Qt::LeftButton);
    QTRY_VERIFY(view->isFullScreen());
    QCOMPARE(buttons->fullScreenButton()->text(), QStringLiteral("Leave full screen"));
    QVERIFY(buttons->fullScreenButton()->height() >= 48);
    QTest::mouseClick(buttons->fullScreenButton(), Qt::LeftButton);
    QTRY_VERIFY(!view->isFullScreen());
}

void TestBenchLive::inFrontAgainAfterADialog_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Ctrl+R") << false;
    QTest::newRow("the Record button") << true;
}

// Record with no port open shows an error box over the main window; once it is closed, the
// bench view the user took it from is in front again, and its keys work on.
void TestBenchLive::inFrontAgainAfterADialog()
{
    QFETCH(bool, button);
    m_window->port().ClosePort();
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    const auto box = whenErrorBox();
    if (button)
        QTest::mouseClick(view->buttons()->recordButton(), Qt::LeftButton);
    else
        QTest::keySequence(view, QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY2(box->contains(QStringLiteral("No port is open")), qPrintable(*box));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(view));
    QSignalSpy newRuns(m_window->New1, &QAction::triggered);
    QTest::keySequence(view, QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(newRuns.count(), 1);
}

// The same frames, through the port: the panel shows their status line, the bench view their
// figures, and both say the same.
void TestBenchLive::frameReachesPanelAndBenchViewAlike()
{
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    const Frame negative = frameBytes(300, 200, 500, 10000, 120, 14);
    send({negative});
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(),
                              QStringLiteral("NEGATIVE, RPM = 4300, 702uS, -6deg, L12v, H14v"),
                              PortMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        shown(view->digits()->figures()),
        (QStringList{"4300", "-6\u00b0", "702 \u00b5s", "L 12 V", "H 14 V", "NEGATIVE"}), PortMs);
    const Frame positive = frameBytes(100, 200, 125, 6000, 255, 255);
    send({positive});
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(),
                              QStringLiteral("POSITIVE, RPM = 7100, 176uS, 5deg, L25.5v, H255v"),
                              PortMs);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view->digits()->figures()), shown(textsOf(positive)), PortMs);
    QCOMPARE(shown(textsOf(positive)),
             (QStringList{"7100", "5\u00b0", "176 \u00b5s", "L 25.5 V", "H 255 V", "POSITIVE"}));
}

// Frames that came while the bench view was closed are on its strip and trail when it opens.
void TestBenchLive::stripOpensOnWhatWasMeasured()
{
    const std::vector<Frame> frames = climbing(20);
    for (const Frame& frame : frames) {
        send({frame});
        QTRY_COMPARE_WITH_TIMEOUT(m_window->Panel1->text(), lineOf(frame), PortMs);
    }
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    QVERIFY(view->model().history().size() >= frames.size());
    QCOMPARE(view->model().history().back().rpm,
             frameFigures(*measure(parseFrame(frames.back()), DefaultSensorPos)).rpm);
    QTRY_VERIFY(view->strip()->history().size() >= frames.size());
    QVERIFY(!view->strip()->showsFrames());
    QVERIFY(view->model().trail().size() >= 2);
}

void TestBenchLive::captureOpenedWhileLive_data()
{
    QTest::addColumn<bool>("recentRun");
    QTest::newRow("File > Open capture") << false;
    QTest::newRow("Recent runs") << true;
}

void TestBenchLive::captureOpenedWhileLive()
{
    QFETCH(bool, recentRun);
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    // What is opened: a file of NEGATIVE frames, or the run of the frames sent before New.
    // A second of frames and more: a shorter run is removed when the next one starts.
    const std::vector<Frame> kept = climbing(100, 300, 200);
    QString path;
    if (recentRun) {
        send(kept);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->port().linkCounters().framesDecoded,
                                  std::uint64_t(kept.size()), PortMs);
        path = m_window->runs().currentRun();
        m_window->New1->trigger();
    } else {
        path = m_dir.filePath(QStringLiteral("kept run.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const auto bytes = bytesOf(kept);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    // Frames arrive, the view shows them live.
    const std::vector<Frame> live = climbing(30);
    send(live);
    QTRY_COMPARE_WITH_TIMEOUT(view->lampBar()->lamp().state, LampState::Live, PortMs);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view->digits()->figures()), shown(textsOf(live.back())),
                              PortMs);
    // More frames, and the capture opened while the window has not yet taken their texts.
    const std::uint64_t before = m_window->port().linkCounters().framesDecoded;
    const std::vector<Frame> burst = climbing(60);
    send(burst);
    const QDeadlineTimer deadline(10000);
    while (m_window->port().linkCounters().framesDecoded < before + burst.size() &&
           !deadline.hasExpired())
        QThread::yieldCurrentThread();
    if (recentRun) {
        Q_EMIT m_window->RecentRuns1->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : m_window->RecentRuns1->actions()) {
            if (a->isEnabled() &&
                a->text().contains(QStringLiteral(", %1 frames, ").arg(kept.size())))
                item = a;
        }
        QVERIFY(item);
        item->trigger();
    } else {
        OpenDialog::setAnswer([path](const OpenDialog&) { return std::optional<QString>(path); });
        m_window->OpenCapture1->trigger();
    }
    QVERIFY(m_window->capture().shown());
    QCOMPARE(m_window->capture().path(), path);
    const QString line =
        QStringLiteral("CAPTURE %1: %2 frames").arg(QFileInfo(path).fileName()).arg(kept.size());
    QCOMPARE(m_window->Panel1->text(), line);
    // At once: the capture's last frame, polarity included, the lamp blue, the strip over the
    // capture's frames.
    QCOMPARE(shown(view->digits()->figures()), shown(textsOf(kept.back())));
    QCOMPARE(QString::fromStdString(view->digits()->figures().polarity),
             QStringLiteral("NEGATIVE"));
    QCOMPARE(view->lampBar()->lamp().state, LampState::Capture);
    QVERIFY(view->strip()->showsFrames());
    QCOMPARE(view->strip()->now(), double(kept.size()));
    // And it stays so: no live text still on its way lands on the capture's line.
    QTest::qWait(300);
    for (int tick = 0; tick < 6; ++tick)
        m_window->Timer1Timer();
    QCOMPARE(m_window->Panel1->text(), line);
    QCOMPARE(shown(view->digits()->figures()), shown(textsOf(kept.back())));
    QCOMPARE(view->lampBar()->lamp().state, LampState::Capture);
}

// The main window's menus keep their items, texts, keys and order, the bench view open or not.
void TestBenchLive::menusAsTheyWere()
{
    const QStringList designed{
        "&File",
        "&File/&New Ctrl+N",
        "&File/&Save As... Ctrl+S",
        "&File/&Export ... Ctrl+E",
        "&File/Record ra&w stream... Ctrl+R",
        "&File/Stop recordin&g ",
        "&File/Open ca&pture... Ctrl+O",
        "&File/-",
        "&File/Open &reference... ",
        "&File/&Clear reference ",
        "&File/&Tolerance... ",
        "&File/Export stat&istics... ",
        "&File/-",
        "&File/Recent r&uns ",
        "&File/Ru&ns... Ctrl+H",
        "&File/Print rep&ort... ",
        "&File/Export report as P&DF... ",
        "&File/Export c&hart as PNG... ",
        "&File/-",
        "&File/&Quit Ctrl+Q",
        "&Config",
        "&Autor",
        "&View",
        "&View/&Bench view F11",
        "&Help",
        "&Help/&About... ",
    };
    QCOMPARE(menuLines(m_window->menuBar()), designed);
    QVERIFY(openBenchView());
    QCOMPARE(menuLines(m_window->menuBar()), designed);
}

// The view full size on a 1920x1080 screen, with figures, the trail and the strip, in both
// looks: the PNGs land in artifacts/ of the build.
void TestBenchLive::picturesInBothLooks()
{
    BenchWindow* view = openBenchView();
    QVERIFY(view);
    view->resize(1920, 1080);
    // A run up from 2000 to 9000 rpm, the advance rising with it, a tick after each step.
    for (int step = 0; step < 25; ++step) {
        std::vector<Frame> frames;
        for (int j = 0; j < 4; ++j) {
            const int rpm = 2000 + (step * 4 + j) * 70;
            const auto period = static_cast<std::uint16_t>(43000000 / rpm);
            const double advance = 2 + 9.0 * (rpm - 2000) / 7000 + (j % 2);
            frames.push_back(frameBytes(100, 200,
                                        static_cast<std::uint16_t>((12 - advance) * period / 360),
                                        period, 126, 14));
        }
        send(frames);
        QTest::qWait(60);
        m_window->Timer1Timer();
    }
    QTRY_COMPARE_WITH_TIMEOUT(view->lampBar()->lamp().state, LampState::Live, PortMs);
    // The port's name and the frames per second in letters of at least 54 px: about 11 mm on a
    // 24-inch screen, read from 2 m.
    QVERIFY2(view->lampBar()->letterPixels() >= 54,
             qPrintable(QString::number(view->lampBar()->letterPixels())));
    QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
    for (bool dark : {false, true}) {
        view->setDark(dark);
        const QImage picture = view->grab().toImage();
        QCOMPARE(picture.size(), QSize(1920, 1080));
        // The buttons' row, in the look's panel colour, with the buttons on it.
        const QRect row = view->buttons()->geometry();
        QVERIFY(row.height() >= 48 + 8);
        QCOMPARE(picture.pixelColor(row.center().x(), row.center().y()).rgb(),
                 BenchLook::of(dark).panel.rgb());
        QVERIFY(picture.save(QStringLiteral(ARTIFACT_DIR "/bench-view-%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

QTEST_MAIN(TestBenchLive)
#include "tst_benchlive.moc"
