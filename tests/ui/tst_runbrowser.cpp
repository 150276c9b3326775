// File > Runs...: the run browser lists every run kept, newest first, each with its start to
// the second, duration, port, frames, speeds, sensor position, notes and state; it opens a run
// as a capture, makes one the reference, keeps one whatever the bound, edits its notes, and
// deletes runs, damaged ones included, never one being recorded; it sorts and filters the runs and
// exports one four ways.
#include "core/FramesCsv.h"
#include "core/ProcessState.h"
#include "storage/RunFolder.h"
#include "storage/RunLock.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/RunFiles.h"
#include "tests/common/SweepCapture.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/runs/RunBrowser.h"
#include "ui/widgets/SaveDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int SweepPosition = 30;

}  // namespace

class TestRunBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsEveryRunNewestFirst();
    void notesAndKeepGoToTheSidecar();
    void deletesARunAndADamagedOne();
    void runBeingRecordedIsNotDeleted();
    void opensARunAsACapture();
    void referenceButtonMakesTheRunTheReference();
    void sortsAndFilters();
    void exportsTheRun_data();
    void exportsTheRun();
    void fiftyRunsPicture();

private:
    QString folder() const { return QDir(m_windows->dataDir()).filePath("Torvidane/runs"); }
    // A finished sweep of the engine (two frames a bin, at SweepPosition) put into the runs
    // folder, the i-th a minute after the one before, a day after init's runs; its capture.
    QString addSweepRun(int i, const QString& notes = {});
    // Opens the browser and waits until it lists rows runs.
    void openBrowser(int rows);
    QString cell(int row, int column) const
    {
        return m_browser->view()->model()->index(row, column).data().toString();
    }

    std::unique_ptr<ProgramWindows> m_windows;
    RunBrowser* m_browser = nullptr;
    QDateTime m_start;
    QStringList m_runs;  // oldest first
    QString m_damaged;
};

void TestRunBrowser::initTestCase()
{
    prepareApplication();
}

void TestRunBrowser::init()
{
    MissedTicks.store(0);
    m_windows = std::make_unique<ProgramWindows>();
    // Made aside and put in place at once: the window's listing, already under way, never
    // sees a run half made (and mends none of them).
    const QString aside = QDir(m_windows->dataDir()).filePath("aside");
    QVERIFY(QDir().mkpath(aside));
    QVERIFY(QDir().mkpath(QFileInfo(folder()).path()));
    m_start = QDateTime(QDate(2026, 12, 20), QTime(15, 20, 1));
    QStringList made;
    made << makeRun(aside, m_start, 7, QStringLiteral("/dev/ttyUSB0"),
                    QStringLiteral("stock CDI\nplate at the mark"));
    made << makeRun(aside, m_start.addSecs(5), 3, QStringLiteral("/dev/ttyUSB1"));
    made << makeRun(aside, m_start.addSecs(9), 2);
    writeBytes(sidecarPathOf(made.back()), "{ garbled");
    QVERIFY(QDir().rename(aside, folder()));
    m_runs.clear();
    for (const QString& run : made)
        m_runs << QDir(folder()).filePath(QFileInfo(run).fileName());
    m_damaged = m_runs.takeLast();
}

void TestRunBrowser::cleanup()
{
    SaveDialog::setAnswer({});
    SensorPos.store(DefaultSensorPos);
    m_browser = nullptr;
    m_windows.reset();
}

void TestRunBrowser::openBrowser(int rows)
{
    // The damaged run is named once, in a box of its own.
    const auto named = whenErrorBox();
    m_windows->window()->Runs1->trigger();
    m_browser = m_windows->window()->runBrowser();
    QVERIFY(m_browser);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->view()->model()->rowCount(), rows, 10000);
}

void TestRunBrowser::listsEveryRunNewestFirst()
{
    // The item comes right after Recent runs, with its key.
    const QList<QAction*> file = m_windows->window()->File1->actions();
    const qsizetype recent = file.indexOf(m_windows->window()->RecentRuns1->menuAction());
    QCOMPARE(file.value(recent + 1), m_windows->window()->Runs1);
    QCOMPARE(m_windows->window()->Runs1->shortcut().toString(), QStringLiteral("Ctrl+H"));

    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(cell(0, 7) == QStringLiteral("damaged"), 10000);
    QVERIFY(m_browser->isVisible());
    // Two runs five seconds apart: told apart to the second.
    const QStringList newer{m_start.addSecs(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QStringLiteral("1:00"),
                            QStringLiteral("/dev/ttyUSB1"),
                            QStringLiteral("3"),
                            QStringLiteral("4300-4300"),
                            QStringLiteral("12°"),
                            QString(),
                            QString()};
    const QStringList older{m_start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QStringLiteral("1:00"),
                            QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("7"),
                            QStringLiteral("4300-4300"),
                            QStringLiteral("12°"),
                            QStringLiteral("stock CDI"),
                            QString()};
    for (int column = 0; column < RunBrowserColumns; ++column) {
        QCOMPARE(cell(1, column), newer[column]);
        QCOMPARE(cell(2, column), older[column]);
    }
    // The damaged run says why.
    m_browser->selectRun(m_damaged);
    QVERIFY(!m_browser->keepButton()->isEnabled());
    QVERIFY(m_browser->deleteButton()->isEnabled());
}

void TestRunBrowser::notesAndKeepGoToTheSidecar()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    m_browser->selectRun(m_runs[1]);
    QVERIFY(m_browser->saveNotesButton()->isEnabled());
    m_browser->notes()->setPlainText(QStringLiteral("box B\nstator +2 mm"));
    m_browser->saveNotesButton()->click();
    const auto sidecar = [this] {
        return QJsonDocument::fromJson(fileBytes(sidecarPathOf(m_runs[1]))).object();
    };
    QCOMPARE(sidecar().value(QStringLiteral("notes")).toString(),
             QStringLiteral("box B\nstator +2 mm"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 6), QStringLiteral("box B"), 10000);

    m_browser->selectRun(m_runs[1]);
    m_browser->keepButton()->click();
    QVERIFY(sidecar().value(QStringLiteral("keep")).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 7), QStringLiteral("kept"), 10000);
    // Kept, it outlives a bound that leaves no other run.
    pruneRuns(folder(), RunBound{0, 0});
    QVERIFY(QFile::exists(m_runs[1]));
    QVERIFY(!QFile::exists(m_runs[0]));
    QCOMPARE(sidecar().value(QStringLiteral("notes")).toString(),
             QStringLiteral("box B\nstator +2 mm"));
}

void TestRunBrowser::deletesARunAndADamagedOne()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    for (const QString& run : {m_damaged, m_runs[0]}) {
        const int rows = m_browser->view()->model()->rowCount();
        m_browser->selectRun(run);
        QCOMPARE(m_browser->selectedRun(), run);
        QString asked;
        onModalBox([&asked](QMessageBox* box) {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        m_browser->deleteButton()->click();
        QVERIFY2(asked.startsWith(QStringLiteral("Delete the run of ")), qPrintable(asked));
        QVERIFY(!QFile::exists(run));
        QVERIFY(!QFile::exists(sidecarPathOf(run)));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->view()->model()->rowCount(), rows - 1, 10000);
    }
    // Answered No, nothing is removed.
    m_browser->selectRun(m_runs[1]);
    onModalBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    m_browser->deleteButton()->click();
    QVERIFY(QFile::exists(m_runs[1]));
}

void TestRunBrowser::runBeingRecordedIsNotDeleted()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    // Another instance records it: it holds the run's lock.
    RunLock writer;
    QVERIFY(writer.take(m_runs[1]));
    m_browser->selectRun(m_runs[1]);
    QString refused;
    onModalBox([&refused](QMessageBox* box) {
        box->button(QMessageBox::Yes)->click();
        // Asked, then refused with why.
        onModalBox([&refused](QMessageBox* reason) { refused = reason->text(); });
    });
    m_browser->deleteButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 10000);
    QVERIFY2(refused.contains(QDir::toNativeSeparators(m_runs[1])), qPrintable(refused));
    QVERIFY2(refused.endsWith(QStringLiteral("The run is being recorded.")), qPrintable(refused));
    QVERIFY(QFile::exists(m_runs[1]));
    QVERIFY(QFile::exists(sidecarPathOf(m_runs[1])));
}

void TestRunBrowser::opensARunAsACapture()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    m_browser->selectRun(m_runs[0]);
    m_browser->openButton()->click();
    QVERIFY(m_windows->window()->capture().shown());
    QCOMPARE(m_windows->window()->capture().path(), m_runs[0]);
    QCOMPARE(Table.readAll().stats[43].frames, std::uint64_t(7));
}

void TestRunBrowser::referenceButtonMakesTheRunTheReference()
{
    // A sweep of its own, so that its means make a curve.
    const QString run = addSweepRun(0);
    openBrowser(4);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_browser->referenceButton()->isHidden());
    QVERIFY(!m_windows->window()->reference().curve());
    // A capture as the reference is decoded at the position in use.
    SensorPos.store(SweepPosition);
    m_browser->selectRun(run);
    m_browser->referenceButton()->click();
    const ReferenceCurve* curve = m_windows->window()->reference().curve();
    QVERIFY(curve);
    QVERIFY(curve->fromRun);
    QCOMPARE(m_windows->window()->reference().fileName(), run);
    // The run's mean per bin: its frames a degree either side of 10 + bin / 20.
    QVERIFY(curve->advance[100]);
    QVERIFY(std::fabs(*curve->advance[100] - 15) < 1.1);
    // A damaged run is no reference.
    m_browser->selectRun(m_damaged);
    QVERIFY(!m_browser->referenceButton()->isEnabled());
}

void TestRunBrowser::sortsAndFilters()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    QAbstractItemModel* rows = m_browser->view()->model();
    // By frames, the fewest first: the damaged run's figures come from its capture.
    m_browser->view()->sortByColumn(RunTableModel::Frames, Qt::AscendingOrder);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, RunTableModel::Frames), QStringLiteral("2"), 10000);
    QCOMPARE(cell(1, RunTableModel::Frames), QStringLiteral("3"));
    QCOMPARE(cell(2, RunTableModel::Frames), QStringLiteral("7"));
    m_browser->view()->sortByColumn(RunTableModel::Start, Qt::AscendingOrder);
    QCOMPARE(cell(0, RunTableModel::Port), QStringLiteral("/dev/ttyUSB0"));
    // Filtered by any column, the notes by every line, not only the first.
    m_browser->filter()->setText(QStringLiteral("AT THE MARK"));
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(cell(0, RunTableModel::Notes), QStringLiteral("stock CDI"));
    m_browser->filter()->setText(QStringLiteral("ttyUSB1"));
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(cell(0, RunTableModel::Frames), QStringLiteral("3"));
    m_browser->filter()->clear();
    QCOMPARE(rows->rowCount(), 3);
}

void TestRunBrowser::exportsTheRun_data()
{
    QTest::addColumn<int>("item");  // of the Export button's menu
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("capture") << 0 << "copy.bin" << QByteArray();
    QTest::newRow("report") << 1 << "report.pdf" << QByteArray("%PDF");
    QTest::newRow("statistics") << 2 << "stats.csv" << QByteArray("RPM,Frames,");
    QTest::newRow("frames") << 3 << "frames.csv" << QByteArray(FramesCsvHeader) + "\r\n0.000,";
}

void TestRunBrowser::exportsTheRun()
{
    QFETCH(int, item);
    QFETCH(QString, name);
    QFETCH(QByteArray, begins);
    const QString run = addSweepRun(1);
    openBrowser(4);
    if (QTest::currentTestFailed())
        return;
    m_browser->selectRun(run);
    QVERIFY(m_browser->exportButton()->isEnabled());
    QTemporaryDir out;
    // Named without its extension: it is put on.
    const QString chosen = out.filePath(QFileInfo(name).completeBaseName());
    SaveDialog::setAnswer([chosen](const SaveDialog&) { return std::optional<QString>(chosen); });
    const QList<QAction*> items = m_browser->exportButton()->menu()->actions();
    QCOMPARE(items.size(), 4);
    items[item]->trigger();
    const QByteArray written = fileBytes(out.filePath(name));
    if (item == 0)
        QCOMPARE(written, fileBytes(run));
    else
        QVERIFY2(written.startsWith(begins), written.left(80).constData());
    // The frames: one row each, after the header.
    if (item == 3)
        QCOMPARE(written.count("\r\n"), fileBytes(run).size() / FrameSize + 1);
}

void TestRunBrowser::fiftyRunsPicture()
{
    const QStringList notes{QStringLiteral("Jawa 350/634, stator plate 2° on\ncustomer Novák"),
                            QStringLiteral("CZ 175, pickup gap 0.4 mm"), QString(),
                            QStringLiteral("new ignition box, first sweep")};
    for (int i = 0; i < 47; ++i)
        addSweepRun(i + 2, notes[i % notes.size()]);
    openBrowser(50);
    if (QTest::currentTestFailed())
        return;
    m_browser->selectRun(m_runs[1]);
    m_browser->keepButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(48, RunTableModel::State), QStringLiteral("kept"), 10000);
    m_browser->selectRun(m_browser->model().run(3).capturePath);
    const QImage picture = m_browser->grab().toImage();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("TORVIDANE_SHOTS");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        QVERIFY(picture.save(QDir(dir).filePath(QStringLiteral("run-browser-50.png"))));
}

QString TestRunBrowser::addSweepRun(int i, const QString& notes)
{
    RunInfo run;
    run.start = m_start.addDays(1).addSecs(60 * i + i % 7);
    run.end = run.start.addSecs(30 + i);
    run.capturePath = newRunPath(folder(), run.start);
    run.port = QStringLiteral("/dev/ttyUSB%1").arg(i % 3);
    run.sensorPos = SweepPosition;
    const QByteArray bytes = sweepCapture([i](int bin) { return 10 + bin / 20 + i % 2; },
                                          [](int) { return 2; }, SweepPosition);
    run.frames = std::uint64_t(bytes.size()) / FrameSize;
    run.minRpm = 1000;
    run.maxRpm = 20000;
    run.notes = notes;
    // Put in place whole, as the runs of init().
    return placeRun(folder(), run, bytes);
}

QTEST_MAIN(TestRunBrowser)
#include "tst_runbrowser.moc"
