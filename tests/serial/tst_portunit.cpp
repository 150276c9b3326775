// The serial port and its reader on real pseudo-terminals: line settings, framing, closing,
// busy ports and a device that disappears.
#include "serial/DevicePath.h"
#include "serial/PortUnit.h"
#include "tests/common/PtyPath.h"
#include "tests/common/SerialFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <thread>

namespace {

QStringList toList(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromStdString(line);
    return list;
}

// The second program of the busy-port test: this same executable, started with
// "--hold PATH", opens the port through its own PortUnit, says "held" and keeps the port until
// its standard input closes.
int holdPort(const char* path)
{
    int argc = 1;
    char name[] = "holder";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    DecodeRig rig;
    PortUnit port(rig.target());
    const bool held = port.OpenPort(QString::fromLocal8Bit(path));
    std::cout << (held ? "held" : "refused") << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    port.ClosePort();
    return held ? 0 : 1;
}

enum class Holder { Nobody, PortInProcess, OtherProcess };

// How many queued bytes the device's terminal driver waits for before it reports the port
// readable, as set by whoever has the device open (VMIN; 0 wakes on any byte, as 1 does); -1
// when it cannot be read.
int wakeThresholdOf(const PseudoTerminal& pty)
{
    const int fd = ::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    const bool read = fd >= 0 && ::tcgetattr(fd, &settings) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? std::max(int(settings.c_cc[VMIN]), 1) : -1;
}

}  // namespace

Q_DECLARE_METATYPE(LinePace)
Q_DECLARE_METATYPE(Holder)

class TestPortUnit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithSensorLineSettings();
    void streamIsDecodedFrameByFrame_data();
    void streamIsDecodedFrameByFrame();
    void damagedStreams_data();
    void damagedStreams();
    void linkCountersCountWhatTheReaderSaw();
    void readerWakesWhenAFrameCanBeComplete_data();
    void readerWakesWhenAFrameCanBeComplete();
    void closeWhileFramesArrive();
    void closeLeavesTheSensorSettings();
    void closeWithoutOpenPortDoesNothing();
    void destructorClosesThePort();
    void openFails_data();
    void openFails();
    void probeOpenLeavesThePortClosed();
    void vanishedDeviceIdlesUntilClosed();
};

void TestPortUnit::opensWithSensorLineSettings()
{
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));
    QVERIFY(port.Connected());
    QVERIFY(pty.hasListener());

    // As the port object reports them. A pseudo-terminal has no modem lines, so DTR and RTS
    // read back as off whatever was asked; the request is what SensorLineSettings holds.
    QCOMPARE(port.appliedSettings(), SensorLineSettings);
    QCOMPARE(SensorLineSettings.dataTerminalReady, false);
    QCOMPARE(SensorLineSettings.requestToSend, false);

    // As the kernel applied them to the line.
    const termios line = pty.slaveSettings();
    QCOMPARE(cfgetispeed(&line), speed_t(B9600));
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF | IXANY | INPCK), tcflag_t(0));
    // Binary: a CR arrives as 13 and nothing is translated, stripped or echoed.
    QCOMPARE(line.c_iflag & (ICRNL | IGNCR | INLCR | ISTRIP), tcflag_t(0));
    QCOMPARE(line.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));

    // The link is one-way: frames come in, nothing goes out.
    QVERIFY(sendFrames(pty, distinctFrames(5), LinePace::Burst));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), std::size_t(5), 30000);
    QCOMPARE(pty.bytesFromSlave(), std::size_t(0));
}

void TestPortUnit::streamIsDecodedFrameByFrame_data()
{
    QTest::addColumn<LinePace>("pace");
    QTest::newRow("frame after frame at line rate") << LinePace::Frames;
    QTest::newRow("byte after byte at line rate") << LinePace::Bytes;
    QTest::newRow("all at once") << LinePace::Burst;
}

void TestPortUnit::streamIsDecodedFrameByFrame()
{
    QFETCH(LinePace, pace);
    PseudoTerminal pty;
    DecodeRig rig;
    rig.missedTicks = 7;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));

    const std::vector<Frame> frames = distinctFrames(200);
    QVERIFY(sendFrames(pty, frames, pace));
    // Every frame exactly once, in order: no frame lost, none doubled.
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), frames.size(), 30000);
    QCOMPARE(toList(rig.log.lines()), toList(linesOf(frames)));
    QCOMPARE(rig.missedTicks.load(), 0);
    // All frames are 4300 rpm; the last one is what bin 43 holds.
    const auto last = measure(parseFrame(frames.back()), 12);
    QCOMPARE(rig.table.readBin(43).delay, std::uint16_t(last->delayUs));
    QVERIFY(!rig.table.readBin(42).filled());
}

void TestPortUnit::damagedStreams_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<QStringList>("expected");

    const auto frames = distinctFrames(3);
    const Frame& a = frames[0];
    const Frame& c = frames[1];
    const Frame& d = frames[2];
    const auto stream = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> bytes;
        for (const auto& part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    const auto bytesOf = [](const Frame& f) {
        return std::vector<std::uint8_t>(f.begin(), f.end());
    };
    const QString lineA = QString::fromStdString(lineOf(a));
    const QString lineC = QString::fromStdString(lineOf(c));
    const QString lineD = QString::fromStdString(lineOf(d));

    const Frame crInData = frameBytes(100, 200, 269, 10000);  // delay 269: low byte 13
    QTest::newRow("data byte 13 in step")
        << stream({bytesOf(a), bytesOf(crInData), bytesOf(c)})
        << QStringList{lineA, QString::fromStdString(lineOf(crInData)), lineC};
    QTest::newRow("9 bytes and a CR")
        << stream({bytesOf(a), std::vector<std::uint8_t>(9, 0x41), {13}, bytesOf(c)})
        << QStringList{lineA, lineC};
    QTest::newRow("11 bytes and a CR")
        << stream({bytesOf(a), std::vector<std::uint8_t>(11, 0x41), {13}, bytesOf(c)})
        << QStringList{lineA, lineC};
    QTest::newRow("garbage before a frame")
        << stream({bytesOf(a), {1, 2, 3}, bytesOf(c), bytesOf(d)}) << QStringList{lineA, lineD};
    QTest::newRow("300 bytes without a CR")
        << stream({bytesOf(a), std::vector<std::uint8_t>(300, 0x41), {13}, bytesOf(c), bytesOf(d)})
        << QStringList{lineA, lineC, lineD};
}

void TestPortUnit::damagedStreams()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(QStringList, expected);
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));

    // A last, good frame marks the end of the stream.
    const Frame marker = distinctFrames(1, 900).front();
    appendFrame(bytes, marker);
    expected << QString::fromStdString(lineOf(marker));
    QVERIFY(pty.write(bytes));
    QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(lineOf(marker)), 30000);
    QCOMPARE(toList(rig.log.lines()), expected);
}

void TestPortUnit::linkCountersCountWhatTheReaderSaw()
{
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QCOMPARE(port.linkCounters(), LinkCounters{});
    QVERIFY(port.OpenPort(pathOf(pty)));

    // Ten frames at 13 V, three bytes of noise, ten more.
    std::vector<Frame> frames;
    for (std::uint16_t delay = 200; frames.size() < 20; ++delay)
        frames.push_back(frameBytes(100, 200, delay, 10000, 125, 13));
    std::vector<std::uint8_t> bytes = concat({frames.begin(), frames.begin() + 10});
    bytes.insert(bytes.end(), {1, 2, 3});
    const std::vector<std::uint8_t> rest = concat({frames.begin() + 10, frames.end()});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    QVERIFY(pty.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(port.linkCounters().bytesReceived, std::uint64_t(bytes.size()),
                              30000);

    const LinkCounters counters = port.linkCounters();
    // A frame with a 13 inside needs the next frame's CR: the one before the noise is not
    // confirmed, the one after it is lost with it, and the last waits for the next CR; all
    // the others are decoded.
    QCOMPARE(counters.framesDecoded, std::uint64_t(17));
    QCOMPARE(rig.log.size(), std::size_t(17));
    QCOMPARE(counters.stepsLost, std::uint64_t(1));
    QCOMPARE(counters.stepsFound, std::uint64_t(2));
    QCOMPARE(counters.bytesSkipped, std::uint64_t(FrameSize + 3 + FrameSize));
    QCOMPARE(counters.bytesDropped, std::uint64_t(0));

    // A new open starts from zero.
    port.ClosePort();
    QCOMPARE(port.linkCounters(), counters);
    QVERIFY(port.OpenPort(pathOf(pty)));
    QCOMPARE(port.linkCounters(), LinkCounters{});
    QVERIFY(pty.write(frames.front()));
    QTRY_COMPARE_WITH_TIMEOUT(port.linkCounters().bytesReceived, std::uint64_t(FrameSize), 30000);
}

void TestPortUnit::readerWakesWhenAFrameCanBeComplete_data()
{
    QTest::addColumn<std::size_t>("tail");
    QTest::addColumn<bool>("crInTail");
    QTest::addColumn<int>("threshold");
    // In step the driver holds the bytes of a frame under way until its CR can be there; out
    // of step every byte may end a frame.
    QTest::newRow("in step, between frames") << std::size_t(0) << false << 11;
    QTest::newRow("in step, 4 bytes of the next frame came") << std::size_t(4) << false << 7;
    QTest::newRow("in step, 10 bytes of the next frame came") << std::size_t(10) << false << 1;
    QTest::newRow("out of step: a CR where none belongs") << std::size_t(0) << true << 1;
}

void TestPortUnit::readerWakesWhenAFrameCanBeComplete()
{
    QFETCH(std::size_t, tail);
    QFETCH(bool, crInTail);
    QFETCH(int, threshold);
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));

    const std::vector<Frame> frames = distinctFrames(8);
    std::vector<std::uint8_t> bytes = concat({frames.begin(), frames.begin() + 5});
    const Frame& next = frames[5];
    bytes.insert(bytes.end(), next.begin(),
                 next.begin() + static_cast<std::ptrdiff_t>(std::min(tail, FrameSize - 1)));
    if (crInTail) {
        bytes.insert(bytes.end(), std::size_t(5), std::uint8_t(0x41));
        bytes.push_back(13);
        bytes.insert(bytes.end(), std::size_t(5), std::uint8_t(0x41));
    }
    QVERIFY(pty.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(port.linkCounters().bytesReceived, std::uint64_t(bytes.size()),
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(wakeThresholdOf(pty), threshold, 30000);

    // Whatever the driver held back or the framer had to look at, the frames that follow
    // arrive: the rest of the one begun, then the others, each exactly once.
    // After the stray CR, the frame that follows it is lost with the noise, as on any line.
    std::vector<std::uint8_t> rest(
        next.begin() + static_cast<std::ptrdiff_t>(std::min(tail, FrameSize - 1)), next.end());
    const std::vector<std::uint8_t> after = concat({frames.begin() + 6, frames.end()});
    rest.insert(rest.end(), after.begin(), after.end());
    QVERIFY(pty.write(rest));
    QStringList expected = toList(linesOf({frames.begin(), frames.begin() + 5}));
    if (!crInTail)
        expected << QString::fromStdString(lineOf(next));
    expected << toList(linesOf({frames.begin() + 6, frames.end()}));
    QTRY_COMPARE_WITH_TIMEOUT(toList(rig.log.lines()), expected, 30000);
    QCOMPARE(wakeThresholdOf(pty), 11);
}

void TestPortUnit::closeWhileFramesArrive()
{
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));

    // The box keeps sending through the close and for 30 frames after it. A jthread, so a
    // failing check below still stops and joins it.
    std::atomic<bool> closed{false};
    std::atomic<int> sentAfterClose{0};
    std::jthread box([&](std::stop_token stop) {
        const LinePacer pacer;
        std::size_t at = 0;
        for (const Frame& frame : distinctFrames(400)) {
            if (stop.stop_requested())
                return;
            pacer.waitForByte(at);
            at += FrameSize;
            pty.write(frame);
            if (closed.load() && sentAfterClose.fetch_add(1) + 1 == 30)
                return;
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(rig.log.size() >= 20, 30000);
    port.ClosePort();
    closed = true;
    QVERIFY(!port.Connected());
    // Returned only after the reader ended and the port was closed.
    QVERIFY(!pty.hasListener());
    const std::size_t decodedAtClose = rig.log.size();
    box.join();
    QCOMPARE(sentAfterClose.load(), 30);
    QCOMPARE(rig.log.size(), decodedAtClose);

    // The same port opens again at once and decodes again.
    QVERIFY(port.OpenPort(pathOf(pty)));
    QVERIFY(port.Connected());
    const Frame marker = distinctFrames(1, 900).front();
    QVERIFY(pty.write(marker));
    QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(lineOf(marker)), 30000);
    QCOMPARE(rig.log.lines().back(), lineOf(marker));
}

void TestPortUnit::closeLeavesTheSensorSettings()
{
    // Another program's settings on the device: 4800 baud, two stop bits, the RTS/CTS
    // handshake (with which an adapter drives RTS itself), no hang-up on close.
    PseudoTerminal pty;
    {
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        termios foreign{};
        QVERIFY(::tcgetattr(fd, &foreign) == 0);
        cfsetispeed(&foreign, B4800);
        cfsetospeed(&foreign, B4800);
        foreign.c_cflag |= CSTOPB | CRTSCTS;
        foreign.c_cflag &= ~tcflag_t(HUPCL);
        QVERIFY(::tcsetattr(fd, TCSANOW, &foreign) == 0);
        ::close(fd);
    }
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(pty)));
    QVERIFY(sendFrames(pty, distinctFrames(3), LinePace::Burst));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), std::size_t(3), 30000);
    port.ClosePort();

    // They are not put back: the device keeps the sensor box's line, without a handshake.
    const termios line = pty.slaveSettings();
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(line.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
    // And the port opens again as before.
    QVERIFY(port.OpenPort(pathOf(pty)));
    QVERIFY(sendFrames(pty, distinctFrames(2), LinePace::Burst));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), std::size_t(5), 30000);
}

void TestPortUnit::closeWithoutOpenPortDoesNothing()
{
    PseudoTerminal pty;
    DecodeRig rig;
    PortUnit port(rig.target());
    port.ClosePort();
    QVERIFY(!port.Connected());
    QCOMPARE(port.appliedSettings(), LineSettings{});

    // Neither the first close nor a second one after a real close leaves anything behind.
    QVERIFY(port.OpenPort(pathOf(pty)));
    port.ClosePort();
    port.ClosePort();
    QVERIFY(!port.Connected());
    QVERIFY(!pty.hasListener());
    QVERIFY(port.OpenPort(pathOf(pty)));
    QVERIFY(pty.hasListener());
}

void TestPortUnit::destructorClosesThePort()
{
    PseudoTerminal pty;
    DecodeRig rig;
    {
        PortUnit port(rig.target());
        QVERIFY(port.OpenPort(pathOf(pty)));
        QVERIFY(pty.hasListener());
    }
    QVERIFY(!pty.hasListener());
    QVERIFY(probeOpen(pathOf(pty)));
}

void TestPortUnit::openFails_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<bool>("present");
    QTest::newRow("absent device") << Holder::Nobody << false;
    QTest::newRow("held by another port in this process") << Holder::PortInProcess << true;
    QTest::newRow("held by another process") << Holder::OtherProcess << true;
}

void TestPortUnit::openFails()
{
    QFETCH(Holder, holder);
    QFETCH(bool, present);
    PseudoTerminal pty;
    const QString path = present ? pathOf(pty) : QStringLiteral("/dev/torvidane-no-such-port");

    DecodeRig holderRig;
    PortUnit inProcess(holderRig.target());
    QProcess otherProcess;
    if (holder == Holder::PortInProcess)
        QVERIFY(inProcess.OpenPort(path));
    if (holder == Holder::OtherProcess) {
        otherProcess.start(QCoreApplication::applicationFilePath(), {"--hold", path});
        QVERIFY(otherProcess.waitForStarted());
        QVERIFY(otherProcess.waitForReadyRead(10000));
        QCOMPARE(otherProcess.readLine().trimmed(), QByteArray("held"));
    }

    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(!probeOpen(path));
    QVERIFY(!port.OpenPort(path));
    QVERIFY(!port.Connected());
    port.ClosePort();  // nothing was opened, so nothing to stop
    QVERIFY(!port.Connected());

    if (!present)
        return;
    // The holder's frames are the holder's: this port got nothing.
    QVERIFY(pty.write(distinctFrames(1).front()));
    if (holder == Holder::PortInProcess) {
        QTRY_COMPARE_WITH_TIMEOUT(holderRig.log.size(), std::size_t(1), 30000);
        inProcess.ClosePort();
    } else {
        otherProcess.closeWriteChannel();
        QVERIFY(otherProcess.waitForFinished(10000));
        QCOMPARE(otherProcess.exitCode(), 0);
    }
    QCOMPARE(rig.log.size(), std::size_t(0));
    // Released, the port opens.
    QVERIFY(port.OpenPort(path));
    QVERIFY(port.Connected());
}

void TestPortUnit::probeOpenLeavesThePortClosed()
{
    PseudoTerminal pty;
    QVERIFY(probeOpen(pathOf(pty)));
    QVERIFY(!pty.hasListener());
    QCOMPARE(pty.bytesFromSlave(), std::size_t(0));
    QVERIFY(probeOpen(pathOf(pty)));
}

void TestPortUnit::vanishedDeviceIdlesUntilClosed()
{
    auto pty = std::make_unique<PseudoTerminal>();
    DecodeRig rig;
    PortUnit port(rig.target());
    QVERIFY(port.OpenPort(pathOf(*pty)));
    QVERIFY(pty->write(distinctFrames(1).front()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), std::size_t(1), 30000);

    pty->closeMaster();
    // A second of idling: a reader spinning on the dead device would burn all of it.
    const double before = processCpuSeconds();
    QTest::qWait(1000);
    const double used = processCpuSeconds() - before;
    QVERIFY2(used < 0.1, qPrintable(QStringLiteral("%1 s of CPU in 1 s").arg(used)));
    QVERIFY(port.Connected());
    QCOMPARE(rig.log.size(), std::size_t(1));

    port.ClosePort();
    QVERIFY(!port.Connected());
    // And the unit is as good as new.
    pty = std::make_unique<PseudoTerminal>();
    QVERIFY(port.OpenPort(pathOf(*pty)));
    QVERIFY(pty->write(distinctFrames(1, 900).front()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.log.size(), std::size_t(2), 30000);
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--hold")
        return holdPort(argv[2]);
    QCoreApplication app(argc, argv);
    TestPortUnit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portunit.moc"
