// The simulator killed in the middle of a frame and started again, a hundred times, behind
// one path the window reads: the window follows it every time and files nothing the
// simulator did not send. Each open starts the framer empty, so no frame is ever made of the
// bytes of both sides of a reconnect.
#include "core/AdvanceTable.h"
#include "core/ProcessState.h"
#include "serial/PortWatcher.h"
#include "tests/common/ProgramWindows.h"
#include "ui/forms/Unit1.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSimReconnect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedMidFrameAndRestartedFilesOnlyWhatWasSent();

private:
    // Starts a simulator and points the link at its device.
    void startSimulator();

    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<QProcess> m_sim;
};

void TestSimReconnect::initTestCase()
{
    prepareApplication();
    m_link = m_dir.filePath(QStringLiteral("ttySensor"));
}

void TestSimReconnect::startSimulator()
{
    // One operating point at 13 V: every frame the same, with a 13 just before its CR, sent
    // a byte at a time, so that a kill lands inside a frame. A frame made of bytes of two
    // frames would read as some other bin or angle.
    m_sim = std::make_unique<QProcess>();
    m_sim->start(QStringLiteral(SIM_PATH),
                 {"--rpm", "4300", "--advance", "5", "--volt-high", "13", "--pace", "byte"});
    QVERIFY(m_sim->waitForStarted());
    QVERIFY(m_sim->waitForReadyRead(30000));
    const QString device = QString::fromLocal8Bit(m_sim->readLine()).trimmed();
    QFile::remove(m_link);
    QVERIFY(QFile::link(device, m_link));
}

void TestSimReconnect::killedMidFrameAndRestartedFilesOnlyWhatWasSent()
{
    startSimulator();
    ProgramWindows windows(QStringList(), m_link);
    TForm1* window = windows.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->port().Connected());

    constexpr int Bin = 43;
    for (int round = 0; round < 100; ++round) {
        // A few frames through this simulator, then a kill at some moment within a frame.
        const std::uint64_t before = Table.readBinStats(Bin).stats.frames;
        QTRY_VERIFY_WITH_TIMEOUT(Table.readBinStats(Bin).stats.frames >= before + 2, 30000);
        QTest::qWait(QRandomGenerator::global()->bounded(12));
        m_sim->kill();
        QVERIFY(m_sim->waitForFinished(30000));
        QFile::remove(m_link);
        // The watcher looks once a second; asked now, it sees the device gone at once.
        QTRY_VERIFY_WITH_TIMEOUT((window->port().watcher()->look(), window->port().searching()),
                                 30000);

        startSimulator();
        QTRY_VERIFY_WITH_TIMEOUT((window->port().watcher()->look(), !window->port().searching()),
                                 30000);
        QVERIFY(window->port().Connected());
    }
    const std::uint64_t before = Table.readBinStats(Bin).stats.frames;
    QTRY_VERIFY_WITH_TIMEOUT(Table.readBinStats(Bin).stats.frames >= before + 2, 30000);
    m_sim->kill();
    m_sim->waitForFinished(30000);

    // Only the bin the simulator's frames give, every frame of it with the same readings.
    for (int bin = 0; bin < TableBins; ++bin)
        QVERIFY2(bin == Bin || !Table.readBin(bin).filled(), qPrintable(QString::number(bin)));
    const BinReading reading = Table.readBinStats(Bin);
    QVERIFY(reading.stats.frames >= 200);
    QCOMPARE(reading.stats.advance.min(), 5);
    QCOMPARE(reading.stats.advance.max(), 5);
    QCOMPARE(reading.stats.delay.min(), reading.stats.delay.max());
    QCOMPARE(reading.cells.voltLow, std::uint16_t(125));
    QCOMPARE(reading.cells.voltHigh, std::uint16_t(13));
}

QTEST_MAIN(TestSimReconnect)
#include "tst_simreconnect.moc"
