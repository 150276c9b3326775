// Screenshots of the running program on a real X display (a virtual one in CI): the window
// fed by the simulator, one PNG per page, kept as test artifacts.
#include "ProcessState.h"
#include "Startup.h"
#include "TextGrid.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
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
    void dialogs_data();
    void dialogs();

private:
    QProcess m_sim;
    QDir m_out;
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

    PrepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    CreateForms();
    Form1->setStartPort(device);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(Form1->Port().Connected());
    QTRY_VERIFY_WITH_TIMEOUT(filledRows(*Form1) > 120, 20000);
}

void TestScreenshots::cleanupTestCase()
{
    if (Form1)
        Form1->close();
    DestroyForms();
    m_sim.terminate();
    m_sim.waitForFinished(5000);
}

void TestScreenshots::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("data") << 0;
    QTest::newRow("chart") << 1;
    QTest::newRow("logo") << 2;
}

void TestScreenshots::pages()
{
    QFETCH(int, page);
    Form1->PageControl1->setCurrentIndex(page);
    // Two ticks: the page has been redrawn with fresh data.
    QTest::qWait(1100);
    const QImage shot = Form1->screen()->grabWindow(Form1->winId()).toImage();
    QCOMPARE(shot.size(), Form1->size() * Form1->devicePixelRatio());
    const QString path = m_out.filePath(
        QStringLiteral("torvidane-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    QVERIFY(Form1->Panel1->text().startsWith(QLatin1String("POSITIVE, RPM = ")));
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
