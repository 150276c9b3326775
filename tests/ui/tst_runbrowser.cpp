// File > Runs...: the browser lists the runs kept (newest first, start to the second, damaged
// runs with why), sorts and filters them, opens one as a capture, makes one the reference,
// edits its notes and its keep mark into the sidecar, deletes one after asking (never a run
// being recorded) and exports a run four ways.
#include "core/FramesCsv.h"
#include "core/ProcessState.h"
#include "storage/RunFolder.h"
#include "storage/RunLock.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/SweepCapture.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/runs/RunBrowser.h"
#include "ui/widgets/SaveDialog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Position = 30;

// A run as the history leaves it, the i-th of a day's runs a minute apart, with a sweep of
// frames (two per bin, more than a second's worth).
QString makeRun(const QString& folder, int i, const QString& notes = {})
{
    RunInfo run;
    run.start = QDateTime(QDate(2026, 11, 2), QTime(9, 0, 0)).addSecs(60 * i + i % 7);
    run.end = run.start.addSecs(30 + i);
    run.capturePath = newRunPath(folder, run.start);
    run.port = QStringLiteral("/dev/ttyUSB%1").arg(i % 3);
    run.sensorPos = Position;
    const QByteArray bytes =
        sweepCapture([i](int bin) { return 10 + bin / 20 + i % 2; }, [](int) { return 2; },
                     Position);
    run.frames = std::uint64_t(bytes.size()) / FrameSize;
    run.minRpm = 1000;
    run.maxRpm = 20000;
    run.notes = notes;
    // The window's listing may be reading the folder: the capture comes in last, whole, so
    // that it never finds one without its sidecar (which it would mend).
    writeSidecar(run);
    const QString staged = run.capturePath + QStringLiteral(".part");
    writeBytes(staged, bytes);
    if (!QFile::rename(staged, run.capturePath))
        return {};
    return run.capturePath;
}

QJsonObject sidecarOf(const QString& capture)
{
    return QJsonDocument::fromJson(fileBytes(sidecarPathOf(capture))).object();
}

}  // namespace

class TestRunBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsRunsNewestFirstAndDamagedWithWhy();
    void sortsAndFilters();
    void opensOneAsACapture();
    void usesOneAsTheReference();
    void editsNotesAndKeepsARun();
    void deletesAfterAsking_data();
    void deletesAfterAsking();
    void exportsTheRun_data();
    void exportsTheRun();
    void fiftyRunsPicture();

private:
    // Opens File > Runs... and waits for the listing of count runs.
    RunBrowser* openBrowser(int count);
    QString cell(int row, int column) const;

    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_out;
    QString m_folder;
};

void TestRunBrowser::initTestCase()
{
    prepareApplication();
}

void TestRunBrowser::init()
{
    MissedTicks.store(0);
    m_out = std::make_unique<QTemporaryDir>();
    m_windows = std::make_unique<ProgramWindows>();
    m_folder = Form1->runs().folder();
    QVERIFY(QDir().mkpath(m_folder));
    SensorPos.store(Position);
}

void TestRunBrowser::cleanup()
{
    SaveDialog::setAnswer({});
    m_windows.reset();
    SensorPos.store(DefaultSensorPos);
    m_out.reset();
}

RunBrowser* TestRunBrowser::openBrowser(int count)
{
    Form1->Runs1->trigger();
    RunBrowser* browser = Form1->runBrowser();
    if (!browser)
        return nullptr;
    if (!QTest::qWaitFor([&] { return browser->model().rowCount() == count; }, 10000))
        return nullptr;
    return browser;
}

QString TestRunBrowser::cell(int row, int column) const
{
    const QSortFilterProxyModel* proxy = Form1->runBrowser()->proxy();
    return proxy->index(row, column).data().toString();
}

void TestRunBrowser::listsRunsNewestFirstAndDamagedWithWhy()
{
    QStringList runs;
    for (int i = 0; i < 4; ++i)
        runs << makeRun(m_folder, i, QStringLiteral("Jawa 350 #%1\ncustomer Novák").arg(i));
    const QString damaged = makeRun(m_folder, 4);
    writeBytes(sidecarPathOf(damaged), QByteArray("{\"start\": \"yesterday\"}"));
    // Named once, as the history names every damaged run it finds.
    const auto named = whenErrorBox();
    RunBrowser* browser = openBrowser(5);
    QVERIFY(browser);
    QTRY_VERIFY_WITH_TIMEOUT(named->contains(QStringLiteral("cannot be read")), 10000);
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->windowTitle(), QStringLiteral("Runs"));
    // Newest first; the damaged run (its start from its name) listed as damaged, with why.
    QCOMPARE(cell(0, RunTableModel::State), QStringLiteral("damaged"));
    const QString why = browser->proxy()->index(0, RunTableModel::Start).data(Qt::ToolTipRole)
                            .toString();
    QVERIFY2(why.contains(QDir::toNativeSeparators(sidecarPathOf(damaged))), qPrintable(why));
    QVERIFY2(why.contains(QStringLiteral("Its start is missing or not a time.")), qPrintable(why));
    QCOMPARE(cell(1, RunTableModel::Start), QStringLiteral("2026-11-02 09:03:03"));
    QCOMPARE(cell(1, RunTableModel::Duration), QStringLiteral("0:33"));
    QCOMPARE(cell(1, RunTableModel::Source), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(cell(1, RunTableModel::Frames), QString::number(fileBytes(runs[3]).size() / FrameSize));
    QCOMPARE(cell(1, RunTableModel::Speeds), QStringLiteral("1000-20000"));
    QCOMPARE(cell(1, RunTableModel::Sensor), QString::number(Position));
    QCOMPARE(cell(1, RunTableModel::Notes), QStringLiteral("Jawa 350 #3"));
    QCOMPARE(cell(4, RunTableModel::Start), QStringLiteral("2026-11-02 09:00:00"));
    // A damaged run can be deleted, not opened.
    QVERIFY(browser->select(damaged));
    QVERIFY(!browser->openButton()->isEnabled());
    QVERIFY(!browser->referenceButton()->isEnabled());
    QVERIFY(browser->deleteButton()->isEnabled());
    QVERIFY(browser->details()->text().contains(QStringLiteral("cannot be read")));
    // A sound one: everything.
    QVERIFY(browser->select(runs[1]));
    for (QPushButton* b : {browser->openButton(), browser->referenceButton(),
                           browser->notesButton(), browser->keepButton(),
                           browser->deleteButton(), browser->exportButton()})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QCOMPARE(browser->details()->text(), QStringLiteral("Jawa 350 #1\ncustomer Novák"));
}

void TestRunBrowser::sortsAndFilters()
{
    for (int i = 0; i < 6; ++i)
        makeRun(m_folder, i, i == 2 ? QStringLiteral("BMW R25\nnew pickup, gap 0.4") : QString());
    RunBrowser* browser = openBrowser(6);
    QVERIFY(browser);
    QTableView* view = browser->view();
    // By duration, the shortest first: the runs' durations grow with i.
    view->sortByColumn(RunTableModel::Duration, Qt::AscendingOrder);
    QCOMPARE(cell(0, RunTableModel::Duration), QStringLiteral("0:30"));
    QCOMPARE(cell(5, RunTableModel::Duration), QStringLiteral("0:35"));
    view->sortByColumn(RunTableModel::Start, Qt::DescendingOrder);
    QCOMPARE(cell(0, RunTableModel::Start).left(16), QStringLiteral("2026-11-02 09:05"));
    // Filtered by any column; the notes by their every line, not only the first.
    browser->filter()->setText(QStringLiteral("GAP 0.4"));
    QCOMPARE(browser->proxy()->rowCount(), 1);
    QCOMPARE(cell(0, RunTableModel::Notes), QStringLiteral("BMW R25"));
    browser->filter()->setText(QStringLiteral("ttyUSB1"));
    QCOMPARE(browser->proxy()->rowCount(), 2);
    browser->filter()->clear();
    QCOMPARE(browser->proxy()->rowCount(), 6);
}

void TestRunBrowser::opensOneAsACapture()
{
    const QString run = makeRun(m_folder, 0);
    makeRun(m_folder, 1);
    RunBrowser* browser = openBrowser(2);
    QVERIFY(browser);
    QVERIFY(browser->select(run));
    browser->openButton()->click();
    QVERIFY(Form1->capture().shown());
    QCOMPARE(Form1->capture().path(), run);
    QCOMPARE(Table.readAll().stats[100].frames, std::uint64_t(2));
}

void TestRunBrowser::usesOneAsTheReference()
{
    const QString run = makeRun(m_folder, 0);
    RunBrowser* browser = openBrowser(1);
    QVERIFY(browser);
    QVERIFY(!Form1->reference().curve());
    QVERIFY(browser->select(run));
    browser->referenceButton()->click();
    const ReferenceCurve* curve = Form1->reference().curve();
    QVERIFY(curve);
    QVERIFY(curve->fromRun);
    QCOMPARE(Form1->reference().fileName(), run);
    // The run's mean per bin: its frames a degree either side of 10 + bin / 20.
    QVERIFY(curve->advance[100]);
    QVERIFY(std::fabs(*curve->advance[100] - 15) < 1.1);
    QVERIFY(Form1->reference().legendName().startsWith(QStringLiteral("run 2026-11-02 09:00:00")));
}

void TestRunBrowser::editsNotesAndKeepsARun()
{
    const QString run = makeRun(m_folder, 0, QStringLiteral("old"));
    RunBrowser* browser = openBrowser(1);
    QVERIFY(browser);
    QVERIFY(browser->select(run));
    const QString typed = QStringLiteral("Jawa 350\nCustomer: Novák\nstator plate 2° on");
    const auto answered = whenModal(
        [browser]() -> QWidget* { return browser->findChild<QDialog*>(QStringLiteral("RunNotes")); },
        [browser, typed] {
            auto* dialog = browser->findChild<QDialog*>(QStringLiteral("RunNotes"));
            auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("RunNotesText"));
            QCOMPARE(edit->toPlainText(), QStringLiteral("old"));
            edit->setPlainText(typed);
            dialog->accept();
        });
    browser->notesButton()->click();
    QVERIFY(*answered);
    QCOMPARE(sidecarOf(run).value(QStringLiteral("notes")).toString(), typed);
    QCOMPARE(cell(0, RunTableModel::Notes), QStringLiteral("Jawa 350"));

    QVERIFY(!browser->keepButton()->isChecked());
    browser->keepButton()->click();
    QVERIFY(browser->keepButton()->isChecked());
    QCOMPARE(sidecarOf(run).value(QStringLiteral("kept")).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, RunTableModel::Kept), QStringLiteral("kept"), 10000);
    // Read back by the listing, as the sidecar now says.
    QTRY_VERIFY_WITH_TIMEOUT(Form1->runs().listed().front().notes == typed &&
                                 Form1->runs().listed().front().kept,
                             10000);
    browser->keepButton()->click();
    QVERIFY(!sidecarOf(run).contains(QStringLiteral("kept")));
}

void TestRunBrowser::deletesAfterAsking_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("locked");  // its writer (here another lock) holds it
    QTest::addColumn<bool>("gone");
    QTest::newRow("yes") << true << false << true;
    QTest::newRow("no") << false << false << false;
    QTest::newRow("being recorded") << true << true << false;
}

void TestRunBrowser::deletesAfterAsking()
{
    QFETCH(bool, yes);
    QFETCH(bool, locked);
    QFETCH(bool, gone);
    const QString run = makeRun(m_folder, 0);
    const QString other = makeRun(m_folder, 1);
    RunLock lock;
    if (locked)
        QVERIFY(lock.take(run));
    RunBrowser* browser = openBrowser(2);
    QVERIFY(browser);
    QVERIFY(browser->select(run));
    QString question;
    std::shared_ptr<QString> error;
    whenModal([] { return QApplication::activeModalWidget(); },
              [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  QVERIFY(box);
                  question = box->text();
                  QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
                  // Refused after the question: the next box says why.
                  if (locked)
                      error = whenErrorBox();
                  box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
              });
    browser->deleteButton()->click();
    QCOMPARE(question, QStringLiteral("Delete the run of 2026-11-02 09:00:00? Its capture and its "
                                      "notes are gone."));
    QCOMPARE(QFile::exists(run), !gone);
    QCOMPARE(QFile::exists(sidecarPathOf(run)), !gone);
    QVERIFY(QFile::exists(other));
    QCOMPARE(browser->model().rowOf(run) >= 0, !gone);
    if (locked) {
        QVERIFY(error);
        QTRY_VERIFY_WITH_TIMEOUT(!error->isEmpty(), 10000);
        QCOMPARE(*error,
                 QStringLiteral("Torvidane|The run \"%1\" cannot be deleted: It is being recorded.")
                     .arg(QDir::toNativeSeparators(run)));
    }
}

void TestRunBrowser::exportsTheRun_data()
{
    QTest::addColumn<int>("kind");  // the Export menu's item
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("capture") << 0 << "copy.bin" << QByteArray();
    QTest::newRow("report") << 1 << "report.pdf" << QByteArray("%PDF");
    QTest::newRow("statistics") << 2 << "stats.csv" << QByteArray("RPM,");
    QTest::newRow("frames") << 3 << "frames.csv"
                            << QByteArray(FramesCsvHeader) + "\r\n0.000,";
}

void TestRunBrowser::exportsTheRun()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, begins);
    const QString run = makeRun(m_folder, 0, QStringLiteral("Jawa 350"));
    RunBrowser* browser = openBrowser(1);
    QVERIFY(browser);
    QVERIFY(browser->select(run));
    // Named without its extension: it is put on.
    const QString out = m_out->filePath(QFileInfo(name).completeBaseName());
    SaveDialog::setAnswer([out](const SaveDialog&) { return std::optional<QString>(out); });
    const QList<QAction*> items = browser->exportButton()->menu()->actions();
    QCOMPARE(items.size(), 4);
    items[kind]->trigger();
    const QByteArray written = fileBytes(m_out->filePath(name));
    if (kind == 0)
        QCOMPARE(written, fileBytes(run));
    else
        QVERIFY2(written.startsWith(begins), written.left(80).constData());
    if (kind == 3) {
        // One row per frame, after the header.
        QCOMPARE(written.count("\r\n"), fileBytes(run).size() / FrameSize + 1);
    }
}

void TestRunBrowser::fiftyRunsPicture()
{
    const QStringList notes{QStringLiteral("Jawa 350/634, stator plate 2° on\ncustomer Novák"),
                            QStringLiteral("CZ 175, pickup gap 0.4 mm"), QString(),
                            QStringLiteral("new ignition box, first sweep")};
    for (int i = 0; i < 50; ++i)
        makeRun(m_folder, i, notes[i % notes.size()]);
    RunBrowser* browser = openBrowser(50);
    QVERIFY(browser);
    QVERIFY(browser->select(browser->model().run(3).capturePath));
    browser->keepButton()->click();
    const QImage picture = browser->grab().toImage();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("TORVIDANE_SHOTS");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        QVERIFY(picture.save(QDir(dir).filePath(QStringLiteral("run-browser-50.png"))));
    QCOMPARE(browser->proxy()->rowCount(), 50);
}

QTEST_MAIN(TestRunBrowser)
#include "tst_runbrowser.moc"
