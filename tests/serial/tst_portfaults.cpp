// The port under faults, on real pseudo-terminals: a thousand closes and reopens while the
// simulator streams, and junk on the line (a long burst without a CR, a run of CRs, garbage
// between frames) after which the good frames decode again.
#include "serial/PortUnit.h"
#include "tests/common/PtyPath.h"
#include "tests/common/SerialFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <random>

namespace {

// Entries of a /proc/self folder: the process's threads or its open descriptors.
qsizetype entriesOf(const char* folder)
{
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

}  // namespace

class TestPortFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reopenedThousandTimesWhileStreaming();
    void goodFramesDecodeAfterJunk_data();
    void goodFramesDecodeAfterJunk();
};

void TestPortFaults::reopenedThousandTimesWhileStreaming()
{
    QProcess sim;
    sim.start(TORVIDANE_SIM, {"--rpm", "4300", "--advance", "5"});
    QVERIFY(sim.waitForStarted(10000));
    const QDeadlineTimer started(10000);
    while (!sim.canReadLine())
        QVERIFY2(sim.waitForReadyRead(int(started.remainingTime())),
                 "no device from the simulator");
    const QString device = QString::fromLocal8Bit(sim.readLine().trimmed());

    DecodeRig rig;
    auto port = std::make_unique<PortUnit>(rig.target());
    // One round first, so that what is created once (Qt's thread bookkeeping, the sanitizer's
    // own thread) is not counted. The reader is the one thread an open adds; a joined thread
    // can linger in /proc for a moment after it has ended, so the count without it is waited
    // for before it is taken as the baseline.
    QVERIFY(port->OpenPort(device));
    QTRY_VERIFY_WITH_TIMEOUT(rig.log.size() >= 1, 10000);
    const qsizetype threads = entriesOf("/proc/self/task") - 1;
    port->ClosePort();
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf("/proc/self/task"), threads, 10000);
    const qsizetype descriptors = entriesOf("/proc/self/fd");

    for (int round = 1; round <= 1000; ++round) {
        QVERIFY2(port->OpenPort(device), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(port->Connected());
        // Every hundredth round the stream is seen to go on arriving.
        if (round % 100 == 0) {
            const std::size_t before = rig.log.size();
            QTRY_VERIFY_WITH_TIMEOUT(rig.log.size() > before, 10000);
        }
        port->ClosePort();
        QVERIFY(!port->Connected());
        // Once ClosePort has returned, nothing more is decoded.
        const std::size_t atClose = rig.log.size();
        if (round % 100 == 0) {
            QTest::qWait(50);  // time for a reader left running to decode the next frames
            QCOMPARE(rig.log.size(), atClose);
        }
        QCOMPARE(rig.log.size(), atClose);
    }
    // Waited for as above: the last reader's thread may still be listed for a moment.
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf("/proc/self/task"), threads, 10000);
    QCOMPARE(entriesOf("/proc/self/fd"), descriptors);
    // Every line decoded is the simulator's.
    for (const std::string& line : rig.log.lines())
        QCOMPARE(QString::fromStdString(line),
                 QStringLiteral("POSITIVE, RPM = 4300, 272uS, 5deg, L12.5v, H14v"));

    port.reset();
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
}

void TestPortFaults::goodFramesDecodeAfterJunk_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("junk");
    std::vector<std::uint8_t> burst(64 * 1024);
    std::mt19937 random(8);
    for (auto& byte : burst) {
        byte = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 254)(random));
        if (byte == 13)
            byte = 14;
    }
    QTest::newRow("64 KiB without a CR") << burst;
    QTest::newRow("300 bytes of 13") << std::vector<std::uint8_t>(300, 13);
    // Between frames that carry no CR of their own, 1 to 8 bytes of garbage before each.
    std::vector<std::uint8_t> garbage;
    for (const Frame& frame : distinctFrames(50, 2000)) {
        const int length = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < length; ++i) {
            const int value = std::uniform_int_distribution<int>(0, 254)(random);
            garbage.push_back(static_cast<std::uint8_t>(value == 13 ? 14 : value));
        }
        appendFrame(garbage, frame);
    }
    QTest::newRow("garbage between frames") << garbage;
}

void TestPortFaults::goodFramesDecodeAfterJunk()
{
    QFETCH(std::vector<std::uint8_t>, junk);
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));

    // Junk, then a clean stream at line rate. However the framing resynchronises, the clean
    // stream's second half decodes whole and in order.
    const auto clean = distinctFrames(200, 4000);
    QVERIFY(pty.write(junk, 20000));
    QVERIFY(sendFrames(pty, clean, LinePace::Frames));
    const std::vector<Frame> tail(clean.begin() + 100, clean.end());
    QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(lineOf(tail.back())), 10000);
    const auto lines = rig.log.lines();
    const auto first = std::find(lines.begin(), lines.end(), lineOf(tail.front()));
    QVERIFY(first != lines.end());
    QCOMPARE(std::vector<std::string>(first, lines.end()), linesOf(tail));
}

QTEST_GUILESS_MAIN(TestPortFaults)
#include "tst_portfaults.moc"
