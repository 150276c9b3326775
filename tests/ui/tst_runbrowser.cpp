// File > Runs...: the run browser lists every run kept, newest first, each with its start to
// the second, duration, port, frames, speeds, sensor position, notes and state; it opens a run
// as a capture, keeps one whatever the bound, edits its notes, and deletes runs, damaged ones
// included; "Use as reference" shows only once its hook is given.
#include "core/ProcessState.h"
#include "storage/RunFolder.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/RunFiles.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/runs/RunBrowser.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class TestRunBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsEveryRunNewestFirst();
    void notesAndKeepGoToTheSidecar();
    void deletesARunAndADamagedOne();
    void opensARunAsACapture();
    void referenceButtonWaitsForItsHook();

private:
    QString folder() const { return QDir(m_windows->dataDir()).filePath("Torvidane/runs"); }
    // Opens the browser and waits until it lists rows runs.
    void openBrowser(int rows);
    QString cell(int row, int column) const
    {
        return m_browser->table()->item(row, column)->text();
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
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->table()->rowCount(), rows, 10000);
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
        const int rows = m_browser->table()->rowCount();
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
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->table()->rowCount(), rows - 1, 10000);
    }
    // Answered No, nothing is removed.
    m_browser->selectRun(m_runs[1]);
    onModalBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    m_browser->deleteButton()->click();
    QVERIFY(QFile::exists(m_runs[1]));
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

void TestRunBrowser::referenceButtonWaitsForItsHook()
{
    openBrowser(3);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_browser->referenceButton()->isHidden());
    QString used;
    m_browser->setUseAsReference([&used](const QString& capture) { used = capture; });
    QVERIFY(!m_browser->referenceButton()->isHidden());
    m_browser->selectRun(m_runs[1]);
    m_browser->referenceButton()->click();
    QCOMPARE(used, m_runs[1]);
    // A damaged run is no reference.
    m_browser->selectRun(m_damaged);
    QVERIFY(!m_browser->referenceButton()->isEnabled());
}

QTEST_MAIN(TestRunBrowser)
#include "tst_runbrowser.moc"
