// The run browser's exports go on off the UI thread behind a progress box: the window's event
// loop keeps running meanwhile and the files come out as the export functions write them
// alone. An export cancelled, failed or stopped by the program's end leaves the file of that
// name as it was and nothing beside it; a failure says why. A short run in use (open in the
// window, the reference, being exported) stays when the next run starts, and goes at a start
// once nothing uses it.
#include "core/FramesCsv.h"
#include "core/ProcessState.h"
#include "storage/RunExports.h"
#include "storage/RunFolder.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/RunFiles.h"
#include "tests/common/SweepCapture.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/report/CaptureReport.h"
#include "ui/runs/RunBrowser.h"
#include "ui/widgets/SaveDialog.h"
#include "ui/widgets/WorkProgress.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

constexpr int SweepPosition = 30;
// Frames a bin: some 3 MB, a dozen of the reader's blocks.
constexpr int FramesABin = 1500;
// A test's own bound on the work held, far beyond any machine's pace.
constexpr int HoldMs = 60000;
// What a file of the export's name held before.
constexpr const char* OldBytes = "an older file of that name\n";

enum Kind { CaptureCopy, Report, Statistics, Frames };

// The PDF without its creation time, which the writer stamps to the second.
QByteArray withoutCreationDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\([^)]*\\)"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

// The file name in folder holds what it held before, and nothing half written lies beside it.
void leftAsItWas(const QString& folder, const QString& name)
{
    QCOMPARE(fileBytes(QDir(folder).filePath(name)), QByteArray(OldBytes));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

}  // namespace

class TestRunExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportKeepsTheWindowGoing_data();
    void exportKeepsTheWindowGoing();
    void failedExportSaysWhy_data();
    void failedExportSaysWhy();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void shortRunInUseStays_data();
    void shortRunInUseStays();
    void shortRunBeingExportedStays();

private:
    QString folder() const { return QDir(m_windows->dataDir()).filePath("Torvidane/runs"); }
    // A finished run put into the runs folder whole: its capture.
    QString placeRun(const QByteArray& bytes, std::uint64_t frames, int minutesAgo);
    // Opens the browser, waits until it lists rows runs and selects run.
    void openBrowser(int rows, const QString& run);
    // Triggers the export of the kind for the run selected into chosen; the work is held at
    // its first step until held() has run on the UI thread, with the progress box up.
    void exportHeld(Kind kind, const QString& chosen, const std::function<void()>& held);
    // What the export of that kind writes when called alone.
    void writeAlone(Kind kind, const QString& run, const QString& out);

    std::unique_ptr<ProgramWindows> m_windows;
    RunBrowser* m_browser = nullptr;
    QString m_large;
    // Whether the held work was let go on its thread in time, and the timer's turns meanwhile.
    bool m_letGo = false;
    int m_turns = 0;
    bool m_boxSeen = false;
};

void TestRunExports::initTestCase()
{
    prepareApplication();
}

void TestRunExports::init()
{
    MissedTicks.store(0);
    m_windows = std::make_unique<ProgramWindows>();
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray sweep = sweepCapture([](int bin) { return 10 + bin / 20; },
                                          [](int) { return FramesABin; }, SweepPosition);
    m_large = placeRun(sweep, std::uint64_t(sweep.size()) / FrameSize, 60);
    QVERIFY(!m_large.isEmpty());
    m_letGo = false;
    m_turns = 0;
    m_boxSeen = false;
    setProgressDelayForTests(0);
}

void TestRunExports::cleanup()
{
    EndRequested.store(false);
    setProgressDelayForTests(-1);
    setProgressStepForTests({});
    SaveDialog::setAnswer({});
    m_browser = nullptr;
    m_windows.reset();
}

QString TestRunExports::placeRun(const QByteArray& bytes, std::uint64_t frames, int minutesAgo)
{
    RunInfo run;
    run.start = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    run.end = run.start.addSecs(30);
    run.capturePath = newRunPath(folder(), run.start);
    run.port = QStringLiteral("/dev/ttyUSB0");
    run.sensorPos = SweepPosition;
    run.frames = frames;
    run.minRpm = 1000;
    run.maxRpm = 20000;
    return ::placeRun(folder(), run, bytes);
}

void TestRunExports::openBrowser(int rows, const QString& run)
{
    m_windows->window()->Runs1->trigger();
    m_browser = m_windows->window()->runBrowser();
    QVERIFY(m_browser);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->view()->model()->rowCount(), rows, 10000);
    m_browser->selectRun(run);
    QVERIFY(m_browser->exportButton()->isEnabled());
}

void TestRunExports::exportHeld(Kind kind, const QString& chosen, const std::function<void()>& held)
{
    QSemaphore atStep;
    QSemaphore goOn;
    std::atomic<bool> first{true};
    // On the work's thread: the first step waits for the window, which has to be running.
    setProgressStepForTests([&] {
        if (!first.exchange(false))
            return;
        atStep.release();
        m_letGo = goOn.tryAcquire(1, HoldMs);
    });
    bool heldDone = false;
    QTimer turn;
    turn.setInterval(5);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        ++m_turns;
        const auto* box =
            m_browser->findChild<QProgressDialog*>(QString::fromLatin1(ProgressBoxName));
        if (heldDone || !box || !box->isVisible() || !atStep.tryAcquire())
            return;
        m_boxSeen = true;
        heldDone = true;
        held();
        goOn.release();
    });
    turn.start();
    SaveDialog::setAnswer([chosen](const SaveDialog&) { return std::optional<QString>(chosen); });
    m_browser->exportButton()->menu()->actions().at(kind)->trigger();
    turn.stop();
    setProgressStepForTests({});
    // Not held in time, the work went on by itself: the window's loop never ran.
    if (!heldDone)
        goOn.release();
}

void TestRunExports::writeAlone(Kind kind, const QString& run, const QString& out)
{
    switch (kind) {
        case CaptureCopy:
            QVERIFY(copyCapture(run, out));
            break;
        case Report: {
            CaptureReportRequest request;
            request.capture = run;
            request.output = out;
            request.sensorPos = SweepPosition;
            request.notes = QString();
            writeCaptureReport(request, m_windows->window()->settings());
            break;
        }
        case Statistics:
            QVERIFY(writeCaptureStatsCsv(run, SweepPosition, nullptr, out));
            break;
        case Frames:
            QVERIFY(writeCaptureFramesCsv(run, SweepPosition, out));
            break;
    }
}

void TestRunExports::exportKeepsTheWindowGoing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    // What happens while the export is held: nothing, Cancel, the program asked to end.
    QTest::addColumn<QString>("stop");
    const struct {
        Kind kind;
        const char* name;
        const char* row;
    } kinds[] = {{CaptureCopy, "copy.bin", "capture"},
                 {Report, "report.pdf", "report"},
                 {Statistics, "stats.csv", "statistics"},
                 {Frames, "frames.csv", "frames"}};
    for (const char* stop : {"", "cancel", "end"}) {
        for (const auto& kind : kinds)
            QTest::addRow("%s%s%s", kind.row, *stop ? ", " : "", stop)
                << int(kind.kind) << kind.name << stop;
    }
}

void TestRunExports::exportKeepsTheWindowGoing()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, stop);
    openBrowser(1, m_large);
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir out;
    const QString target = out.filePath(name);
    const bool stopped = !stop.isEmpty();
    if (stopped)
        writeBytes(target, OldBytes);
    const QString before = QDir(out.path()).filePath(QStringLiteral("alone-") + name);
    if (!stopped)
        writeAlone(Kind(kind), m_large, before);

    exportHeld(Kind(kind), target, [&] {
        if (stop == QStringLiteral("cancel"))
            m_browser->findChild<QProgressDialog*>(QString::fromLatin1(ProgressBoxName))
                ->findChild<QPushButton*>()
                ->click();
        // As the signal handler does; the loop's own end is the program's, not the test's.
        if (stop == QStringLiteral("end"))
            EndRequested.store(true);
    });
    EndRequested.store(false);
    QVERIFY(m_boxSeen);
    QVERIFY(m_letGo);
    QVERIFY(m_turns > 0);
    QVERIFY(!m_browser->findChild<QProgressDialog*>(QString::fromLatin1(ProgressBoxName)));
    if (stopped) {
        leftAsItWas(out.path(), name);
        return;
    }
    QByteArray written = fileBytes(target);
    QByteArray alone = fileBytes(before);
    QVERIFY(!alone.isEmpty());
    if (kind == Report) {
        // Printed to the minute: an export in another minute than the one alone is written
        // again beside it, both now in one minute.
        if (withoutCreationDate(written) != withoutCreationDate(alone)) {
            writeAlone(Kind(kind), m_large, before);
            alone = fileBytes(before);
        }
        QVERIFY(written.startsWith("%PDF"));
        written = withoutCreationDate(written);
        alone = withoutCreationDate(alone);
    }
    QCOMPARE(written.size(), alone.size());
    QVERIFY(written == alone);
    if (kind == Frames)
        QCOMPARE(written.count("\r\n"), fileBytes(m_large).size() / FrameSize + 1);
}

void TestRunExports::failedExportSaysWhy_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("capture") << int(CaptureCopy);
    QTest::newRow("report") << int(Report);
    QTest::newRow("statistics") << int(Statistics);
    QTest::newRow("frames") << int(Frames);
}

void TestRunExports::failedExportSaysWhy()
{
    QFETCH(int, kind);
    openBrowser(1, m_large);
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir out;
    // Into a folder that is not there.
    const QString target = out.filePath(QStringLiteral("gone/out"));
    SaveDialog::setAnswer([target](const SaveDialog&) { return std::optional<QString>(target); });
    const auto shown = whenErrorBox();
    m_browser->exportButton()->menu()->actions().at(kind)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!shown->isEmpty(), 10000);
    QVERIFY2(shown->contains(QStringLiteral("Cannot create file")), qPrintable(*shown));
    QVERIFY2(shown->contains(QDir::toNativeSeparators(out.filePath(QStringLiteral("gone")))),
             qPrintable(*shown));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("gone"))));
    QVERIFY(!m_browser->findChild<QProgressDialog*>(QString::fromLatin1(ProgressBoxName)));
}

void TestRunExports::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("capture") << int(CaptureCopy) << "copy.bin";
    QTest::newRow("frames") << int(Frames) << "frames.csv";
}

void TestRunExports::fullDiskKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make writing fail");
#else
    QFETCH(int, kind);
    QFETCH(QString, name);
    openBrowser(1, m_large);
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir out;
    const QString target = out.filePath(name);
    writeBytes(target, OldBytes);
    SaveDialog::setAnswer([target](const SaveDialog&) { return std::optional<QString>(target); });
    // Both far bigger than this: the write fails part-way, as on a full disk.
    FileSizeLimit limit(1 << 20);
    QVERIFY2(limit.isLowered(), "the file size limit cannot be lowered");
    QString shown;
    onModalBox([&](QMessageBox* box) {
        limit.lift();
        shown = box->text();
    });
    m_browser->exportButton()->menu()->actions().at(kind)->trigger();
    limit.lift();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    const QString prefix = "Cannot write file \"" + QDir::toNativeSeparators(target) + "\". ";
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    QVERIFY2(shown.size() > prefix.size(), "the system's reason is missing");
    leftAsItWas(out.path(), name);
#endif
}

void TestRunExports::shortRunInUseStays_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("nothing") << "";
    QTest::newRow("open in the window") << "capture";
    QTest::newRow("the reference") << "reference";
}

void TestRunExports::shortRunInUseStays()
{
    QFETCH(QString, use);
    const QByteArray bytes = runBytes(runFrames(int(FramesOfASecond) - 1));
    const QString shortRun = placeRun(bytes, FramesOfASecond - 1, 30);
    TForm1& window = *m_windows->window();
    if (use == QStringLiteral("capture"))
        window.openCapture(shortRun);
    if (use == QStringLiteral("reference"))
        QVERIFY(window.useAsReference(shortRun));
    window.runs().start(QStringLiteral("/dev/ttyS7"), 12);
    window.runs().waitUntilMade();
    QCOMPARE(QFile::exists(shortRun), !use.isEmpty());
    QVERIFY(QFile::exists(m_large));
    // No longer in use, it goes at the next start.
    window.capture().leave();
    window.reference().clear();
    window.runs().start(QStringLiteral("/dev/ttyS7"), 12);
    window.runs().waitUntilMade();
    QVERIFY(!QFile::exists(shortRun));
    QVERIFY(!QFile::exists(sidecarPathOf(shortRun)));
    window.runs().finish();
}

void TestRunExports::shortRunBeingExportedStays()
{
    const QByteArray bytes = runBytes(runFrames(int(FramesOfASecond) - 1));
    const QString shortRun = placeRun(bytes, FramesOfASecond - 1, 30);
    openBrowser(2, shortRun);
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir out;
    RunHistoryControl& runs = m_windows->window()->runs();
    bool stayed = false;
    exportHeld(Frames, out.filePath(QStringLiteral("frames.csv")), [&] {
        // A run started meanwhile (the bench view's New).
        runs.start(QStringLiteral("/dev/ttyS7"), 12);
        runs.waitUntilMade();
        stayed = QFile::exists(shortRun) && QFile::exists(sidecarPathOf(shortRun));
    });
    QVERIFY(m_letGo);
    QVERIFY(stayed);
    QCOMPARE(fileBytes(out.filePath(QStringLiteral("frames.csv"))).count("\r\n"),
             qsizetype(FramesOfASecond));
    runs.start(QStringLiteral("/dev/ttyS7"), 12);
    runs.waitUntilMade();
    QVERIFY(!QFile::exists(shortRun));
    runs.finish();
}

QTEST_MAIN(TestRunExports)
#include "tst_runexports.moc"
