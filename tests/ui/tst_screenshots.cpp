// Screenshots of the running program on a real X display (a virtual one in CI): the window
// fed by the simulator, one PNG per page, kept as test artifacts.
#include "core/ProcessState.h"
#include "storage/TextExport.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/widgets/StatsPage.h"
#include "ui/widgets/TextGrid.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

int filledRows(const TForm1& window)
{
    int rows = 0;
    for (int row = 1; row < GridRows; ++row)
        rows += window.cellText(1, row).isEmpty() ? 0 : 1;
    return rows;
}

}  // namespace

class TestScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void pages_data();
    void pages();
    void withReference_data();
    void withReference();
    void dialogs_data();
    void dialogs();

private:
    void shoot(const QString& name);

    QProcess m_sim;
    QDir m_out;
    QTemporaryDir m_files;
};

void TestScreenshots::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "run on an X display, e.g. under xvfb-run -a");
    const QString out = qEnvironmentVariable("TORVIDANE_ARTIFACTS", QStringLiteral(ARTIFACT_DIR));
    QVERIFY(QDir().mkpath(out));
    m_out.setPath(out);

    // One sweep from idle to 20000 rpm and back every four seconds fills the grid quickly.
    m_sim.start(QStringLiteral(SIM_PATH), {QStringLiteral("--sweep-seconds"), QStringLiteral("4")});
    QVERIFY(m_sim.waitForStarted());
    QVERIFY(m_sim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
    QVERIFY(device.startsWith(QLatin1String("/dev/")));

    // Settings of this run alone: a reference remembered by an earlier run, in a folder gone
    // since, would greet this one with an error box.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_files.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_files.path());
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    createForms();
    Form1->setStartPort(device);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(Form1->port().Connected());
    QTRY_VERIFY_WITH_TIMEOUT(filledRows(*Form1) > 120, 20000);
}

void TestScreenshots::cleanupTestCase()
{
    if (Form1)
        Form1->close();
    destroyForms();
    m_sim.terminate();
    m_sim.waitForFinished(5000);
}

void TestScreenshots::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("data") << 0;
    QTest::newRow("chart") << 1;
    QTest::newRow("logo") << 2;
    QTest::newRow("stats") << 3;
}

void TestScreenshots::pages()
{
    QFETCH(int, page);
    Form1->PageControl1->setCurrentIndex(page);
    // Two ticks: the page has been redrawn with fresh data.
    QTest::qWait(1100);
    shoot(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(Form1->Panel1->text().startsWith(QLatin1String("POSITIVE, RPM = ")));
}

void TestScreenshots::shoot(const QString& name)
{
    const QImage shot = Form1->screen()->grabWindow(Form1->winId()).toImage();
    QCOMPARE(shot.size(), Form1->size() * Form1->devicePixelRatio());
    const QString path = m_out.filePath(QStringLiteral("torvidane-%1.png").arg(name));
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

void TestScreenshots::withReference_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("chart-reference") << 1;
    QTest::newRow("stats-reference") << 3;
}

void TestScreenshots::withReference()
{
    QFETCH(int, page);
    // A reference as an earlier run would have left it: the curve measured so far, 2 degrees
    // lower from 10000 rpm on, saved as a text export and read back.
    const QString path = m_files.filePath(QStringLiteral("earlier-run.txt"));
    if (!Form1->reference().curve()) {
        std::vector<TextRow> rows;
        const auto bins = Table.snapshot();
        for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
            if (!bins[bin].filled())
                continue;
            const int advance = bins[bin].advance - (bin >= 100 ? 2 : 0);
            rows.push_back({std::to_string(bin * 100), std::to_string(bins[bin].delay),
                            std::to_string(advance), "12.5", "14"});
        }
        writeTextExport(path, rows);
        Form1->reference().load(path);
    }
    Form1->PageControl1->setCurrentIndex(page);
    QTest::qWait(1100);
    if (page == 3) {
        // The rows where the reference drops by 2 degrees, with the last frame's bin among
        // them: the stream is stopped once a frame falls there.
        QTRY_VERIFY_WITH_TIMEOUT(Table.readAll().lastBin >= 96 && Table.readAll().lastBin <= 108,
                                 20000);
        Form1->port().ClosePort();
        Form1->refreshStats();
        Form1->TabSheet3->grid()->verticalScrollBar()->setValue(gridRowOfBin(90) - 1);
        QTest::qWait(200);
    }
    shoot(QString::fromLatin1(QTest::currentDataTag()));
}

void TestScreenshots::dialogs_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("config") << 2;
    QTest::newRow("no-port") << 3;
    QTest::newRow("port-error") << 4;
}

void TestScreenshots::dialogs()
{
    QFETCH(int, number);
    QDialog* dialog = number == 2   ? static_cast<QDialog*>(Form2)
                      : number == 3 ? static_cast<QDialog*>(Form3)
                                    : static_cast<QDialog*>(Form4);
    QVERIFY(dialog);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(200);
    const QImage shot = dialog->screen()->grabWindow(dialog->winId()).toImage();
    dialog->hide();
    const QString path = m_out.filePath(
        QStringLiteral("torvidane-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
