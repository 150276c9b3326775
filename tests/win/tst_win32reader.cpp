// The Windows reader on real COM ports: under Wine each is a pseudo-terminal mapped to a COM
// name, fed from the Linux side by tests/win/pty-feeder.py (scripts/wine-test sets both up and
// names the ports in TORVIDANE_COM_WHOLE, TORVIDANE_COM_SPLIT and TORVIDANE_COM_VANISH). Each
// feeder waits until its port is opened, then sends FrameCount distinct frames: whole, split
// across reads by a pause inside each frame, or whole and then the device vanishes.
#include "serial/DevicePath.h"
#include "serial/PortUnit.h"
#include "tests/common/DecodeRig.h"

#include <QTest>

namespace {

// As many as the feeder sends; it makes the same frames (distinctFrames(FrameCount)).
constexpr std::size_t FrameCount = 40;
constexpr int WaitMs = 20000;

QString portFromEnvironment(const char* variable)
{
    return qEnvironmentVariable(variable);
}

}  // namespace

class TestWin32Reader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portsAreNamed();
    void wholeFramesEachDecodedOnce();
    void framesSplitAcrossReads();
    void vanishingDeviceEndsTheFramesAndIsLookedFor();
    void absentPortIsAbsent();
};

void TestWin32Reader::portsAreNamed()
{
    for (const char* variable :
         {"TORVIDANE_COM_WHOLE", "TORVIDANE_COM_SPLIT", "TORVIDANE_COM_VANISH"})
        QVERIFY2(!portFromEnvironment(variable).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not set: run this under scripts/wine-test")
                                .arg(QString::fromLatin1(variable))));
}

void TestWin32Reader::wholeFramesEachDecodedOnce()
{
    DecodeRig rig;
    PortUnit port(rig.target());
    const QString name = portFromEnvironment("TORVIDANE_COM_WHOLE");
    QVERIFY(port.OpenPort(name));
    QCOMPARE(port.appliedSettings().baudRate, SensorLineSettings.baudRate);
    QCOMPARE(port.appliedSettings().dataBits, 8);
    QCOMPARE(port.appliedSettings().parity, Parity::None);
    QCOMPARE(port.appliedSettings().stopBits, StopBits::One);
    QCOMPARE(port.appliedSettings().flowControl, FlowControl::None);
    // The DTR and RTS control modes are not compared: Wine reports both as enabled whatever
    // was set, as it reports the event character as 0.
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), FrameCount, WaitMs);
    port.ClosePort();
    QCOMPARE(rig.log.lines(), linesOf(distinctFrames(FrameCount)));
    QCOMPARE(port.linkCounters().framesDecoded, FrameCount);
}

void TestWin32Reader::framesSplitAcrossReads()
{
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(portFromEnvironment("TORVIDANE_COM_SPLIT")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), FrameCount, WaitMs);
    port.ClosePort();
    QCOMPARE(rig.log.lines(), linesOf(distinctFrames(FrameCount)));
    // Each frame came in two parts, a pause apart longer than a read waits for more.
    QCOMPARE(port.linkCounters().bytesReceived, FrameCount * FrameSize);
}

void TestWin32Reader::vanishingDeviceEndsTheFramesAndIsLookedFor()
{
    DecodeRig rig;
    PortUnit port(rig.target());
    port.setReconnecting(true);
    QVERIFY(port.OpenPort(portFromEnvironment("TORVIDANE_COM_VANISH")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), FrameCount, WaitMs);
    // The feeder has closed its side: the reader notices, the watcher looks for the port. Under
    // Wine a read on the hung-up device takes up to half a minute to fail.
    QTRY_VERIFY_WITH_TIMEOUT(port.searching(), 90000);
    QVERIFY(port.Connected());
    QCOMPARE(rig.log.size(), FrameCount);
    port.ClosePort();
    QVERIFY(!port.Connected());
    QVERIFY(!port.searching());
    QCOMPARE(rig.log.lines(), linesOf(distinctFrames(FrameCount)));
}

void TestWin32Reader::absentPortIsAbsent()
{
    // Whether another open of a held port is refused cannot be seen here: Wine does not keep
    // a COM port to the handle that opened it exclusively.
    const QString name = portFromEnvironment("TORVIDANE_COM_WHOLE");
    QCOMPARE(tryOpen(name).error, OpenError::None);
    QVERIFY(probeOpen(name));
    // No COM port 254 is mapped.
    const OpenAttempt absent = tryOpen(QStringLiteral("COM254"));
    QCOMPARE(absent.error, OpenError::NotFound);
    QVERIFY(!absent.systemText.isEmpty());
}

QTEST_GUILESS_MAIN(TestWin32Reader)
#include "tst_win32reader.moc"
