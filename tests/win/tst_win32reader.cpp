// The Windows reader on real COM ports: under Wine each is a pseudo-terminal mapped to a COM
// name, fed from the Linux side by tests/win/pty-feeder.py (scripts/wine-test sets both up and
// names the ports in TORVIDANE_COM_WHOLE, TORVIDANE_COM_SPLIT and TORVIDANE_COM_VANISH). Each
// feeder waits until its port is opened, then sends FrameCount distinct frames: whole, split
// across reads by a pause inside each frame, or whole and then the device vanishes.
#include "serial/DevicePath.h"
#include "serial/PortUnit.h"
#include "tests/common/DecodeRig.h"

#include <QtTest>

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
    void heldPortIsBusyAndAbsentPortIsAbsent();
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
    QCOMPARE(port.appliedSettings().dataTerminalReady, false);
    QCOMPARE(port.appliedSettings().requestToSend, false);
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
    // The feeder has closed its side: the reader notices, the watcher looks for the port.
    QTRY_VERIFY_WITH_TIMEOUT(port.searching(), WaitMs);
    QVERIFY(port.Connected());
    QCOMPARE(rig.log.size(), FrameCount);
    port.ClosePort();
    QVERIFY(!port.Connected());
    QVERIFY(!port.searching());
    QCOMPARE(rig.log.lines(), linesOf(distinctFrames(FrameCount)));
}

void TestWin32Reader::heldPortIsBusyAndAbsentPortIsAbsent()
{
    DecodeRig rig;
    PortUnit port(rig.target());
    const QString name = portFromEnvironment("TORVIDANE_COM_WHOLE");
    QVERIFY(port.OpenPort(name));
    // Held by this port: another open is refused, as another program's would be.
    const OpenAttempt held = tryOpen(name);
    QCOMPARE(held.error, OpenError::Refused);
    QVERIFY(!probeOpen(name));
    port.ClosePort();
    QCOMPARE(tryOpen(name).error, OpenError::None);
    // No COM port 254 is mapped.
    QCOMPARE(tryOpen(QStringLiteral("COM254")).error, OpenError::NotFound);
}

QTEST_GUILESS_MAIN(TestWin32Reader)
#include "tst_win32reader.moc"
