// torvidane-sim driven through the real port: what it streams decodes to what was asked for.
#include "serial/PortUnit.h"
#include "tests/common/SerialFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// One simulator run with the port open on its device.
class SimRun {
public:
    // The start is asynchronous, so a program that cannot be run shows up only in open(), not
    // here.
    explicit SimRun(const QStringList& arguments) { m_sim.start(TORVIDANE_SIM, arguments); }
    ~SimRun()
    {
        // The port goes first, while the simulator and its device still exist. An early return
        // from a failed QVERIFY or QCOMPARE comes through here too, so no simulator outlives its
        // test.
        m_port.reset();
        if (m_sim.state() != QProcess::NotRunning) {
            // kill() only requests the end, and waitForFinished() waits until the process is
            // really gone before m_sim is destroyed.
            m_sim.kill();
            m_sim.waitForFinished();
        }
    }

    // Reads the device path from the first line and opens it; what went wrong, or empty.
    QString open()
    {
        if (!m_sim.waitForStarted(10000))
            return QStringLiteral("the simulator did not start: ") + m_sim.errorString();
        // One deadline covers the whole wait: a first line that comes in pieces shares the 10
        // seconds instead of getting 10 more for each piece. The wait also fails when the
        // simulator exits early, and its standard error then becomes the message.
        const QDeadlineTimer deadline(10000);
        while (!m_sim.canReadLine()) {
            if (!m_sim.waitForReadyRead(int(deadline.remainingTime())))
                return QStringLiteral("no device from the simulator: ") +
                       QString::fromLocal8Bit(m_sim.readAllStandardError());
        }
        m_path = QString::fromLocal8Bit(m_sim.readLine().trimmed());
        m_port = std::make_unique<PortUnit>(rig.target());
        // OpenPort() reports only success or failure here, so a plain QSerialPort tries the same
        // path to obtain an error text for the message.
        if (!m_port->OpenPort(m_path)) {
            QSerialPort again(m_path);
            again.open(QIODevice::ReadWrite);
            return QStringLiteral("cannot open %1: %2").arg(m_path, again.errorString());
        }
        return {};
    }

    // True once the simulator said it has sent everything.
    bool done()
    {
        // A timeout of 0 polls without blocking, which lets QTRY_VERIFY call this again and again
        // while its event loop runs and the port goes on receiving. The line "done" is consumed
        // when read, so m_done has to remember it for later calls.
        while (m_sim.canReadLine() || m_sim.waitForReadyRead(0))
            if (m_sim.readLine().trimmed() == "done")
                m_done = true;
        return m_done;
    }

    // Closes the port; a bounded run then ends by itself.
    bool closeAndFinish()
    {
        // ClosePort() leaves the PortUnit object in place, so port() stays usable afterwards. The
        // exit code means something only after a normal exit, hence the order of the checks.
        m_port->ClosePort();
        return m_sim.waitForFinished(10000) && m_sim.exitStatus() == QProcess::NormalExit &&
               m_sim.exitCode() == 0;
    }

    QProcess& process() { return m_sim; }
    // Valid only after open() has got as far as creating the port; before that m_port is null.
    PortUnit& port() { return *m_port; }
    const QString& path() const { return m_path; }

    // Public so that a test can set sensorPos before open() and read the log and table afterwards.
    // It is declared ahead of m_port because the port is built on rig.target(): members are
    // destroyed in reverse order, so the rig outlives the port.
    DecodeRig rig;

private:
    QProcess m_sim;
    QString m_path;
    std::unique_ptr<PortUnit> m_port;
    bool m_done = false;
};

struct Decoded {
    int rpm = 0;
    int advance = 0;
};

// Searches anywhere in the line, so a polarity in front does not matter: "POSITIVE, RPM = 4300,
// 272uS, 5deg, ..." gives {4300, 5}. A line that does not match gives {-1, -1}, which the range
// checks of the sweep reject.
Decoded parse(const std::string& line)
{
    static const QRegularExpression pattern(QStringLiteral("RPM = (\\d+), \\d+uS, (-?\\d+)deg"));
    const auto match = pattern.match(QString::fromStdString(line));
    return match.hasMatch() ? Decoded{match.captured(1).toInt(), match.captured(2).toInt()}
                            : Decoded{-1, -1};
}

}  // namespace

// The streaming tests share one order: construct SimRun, open(), wait on done() or the log, then
// look at the decoded lines. Each _data method supplies the rows for the test of the same name,
// and each row starts a simulator of its own.
class TestSim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fixedPointDecodes_data();
    void fixedPointDecodes();
    void faultyFramesAsTheyArrive_data();
    void faultyFramesAsTheyArrive();
    void sweepStaysPlausible();
    void replaysCapture();
    void stopsOnSigterm();
    void commandLine_data();
    void commandLine();
};

// The microseconds in a line follow from speed and angles. At 4300 rpm one degree lasts 60000000 /
// 4300 / 360 = 38.8 uS, and 12 - 5 = 7 degrees make about 271, read as 272 in the simulator's
// steps. The decoded column is what must arrive, which is less than --count where frames are
// spoiled or held back.
void TestSim::fixedPointDecodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("sensorPos");
    QTest::addColumn<int>("decoded");
    QTest::addColumn<QString>("line");

    const QString at4300 = "POSITIVE, RPM = 4300, 272uS, 5deg, L12.5v, H14v";
    QTest::newRow("4300 rpm, 5 degrees")
        << QStringList{"--rpm", "4300", "--advance", "5", "--count", "40"} << 12 << 40 << at4300;
    // The rig must use the same sensor angle as the simulator: 20 - 8 = 12 degrees at 27.8 uS each
    // give the 334 uS. The low voltage is passed in tenths, 131 for 13.1, the high one in whole
    // volts.
    QTest::newRow("negative, own sensor angle and voltages")
        << QStringList{"--rpm",       "6000",       "--advance", "8",          "--sensor-pos",
                       "20",          "--polarity", "negative",  "--volt-low", "131",
                       "--volt-high", "15",         "--count",   "30"}
        << 20 << 30 << "NEGATIVE, RPM = 6000, 334uS, 8deg, L13.1v, H15v";
    QTest::newRow("no polarity, byte by byte")
        << QStringList{"--rpm", "4300",   "--advance", "5",       "--polarity",
                       "none",  "--pace", "byte",      "--count", "20"}
        << 12 << 20 << "RPM = 4300, 272uS, 5deg, L12.5v, H14v";
    // A negative advance lengthens the delay beyond the sensor angle: 12 + 6 = 18 degrees, about
    // 700 uS.
    QTest::newRow("spark after the sensor angle")
        << QStringList{"--rpm", "4300", "--advance", "-6", "--count", "10"} << 12 << 10
        << "POSITIVE, RPM = 4300, 702uS, -6deg, L12.5v, H14v";
    // A frame with a 13 inside is decoded once the next frame's CR confirms it: the last one
    // of a bounded run waits for ever.
    QTest::newRow("13 V") << QStringList{"--rpm",       "4300", "--advance", "5",
                                         "--volt-high", "13",   "--count",   "40"}
                          << 12 << 39 << "POSITIVE, RPM = 4300, 272uS, 5deg, L12.5v, H13v";
    QTest::newRow("1.3 V, byte by byte")
        << QStringList{"--rpm", "4300",   "--advance", "5",       "--volt-low",
                       "13",    "--pace", "byte",      "--count", "40"}
        << 12 << 39 << "POSITIVE, RPM = 4300, 272uS, 5deg, L1.3v, H14v";
    // Period 3401 carries 13 in its high byte.
    QTest::newRow("12600 rpm") << QStringList{"--rpm", "12600", "--advance", "5", "--count", "40"}
                               << 12 << 39 << "POSITIVE, RPM = 12600, 93uS, 5deg, L12.5v, H14v";
    const QStringList base{"--rpm", "4300", "--advance", "5"};
    // In the fault rows each spoiled frame is lost alone and its neighbours survive: 40 - 40 / 4 =
    // 30 here, then 30 - 15 = 15, 30 - 6 = 24 and 30 - 10 = 20. Garbage costs the frame it
    // precedes.
    QTest::newRow("every 4th frame with a byte inserted")
        << base + QStringList{"--fault-insert", "4", "--count", "40"} << 12 << 30 << at4300;
    QTest::newRow("every 2nd period zero")
        << base + QStringList{"--fault-zero-period", "2", "--count", "30"} << 12 << 15 << at4300;
    QTest::newRow("every 5th count out of range")
        << base + QStringList{"--fault-overrange", "5", "--count", "30"} << 12 << 24 << at4300;
    QTest::newRow("garbage before every 3rd frame")
        << base + QStringList{"--fault-garbage", "3", "--count", "30"} << 12 << 20 << at4300;
    QTest::newRow("slower rate") << base + QStringList{"--rate", "40", "--count", "12"} << 12 << 12
                                 << at4300;
}

void TestSim::fixedPointDecodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, sensorPos);
    QFETCH(int, decoded);
    QFETCH(QString, line);

    SimRun run(arguments);
    // Set before open(), so that the first frame is already decoded with the right angle.
    run.rig.sensorPos = static_cast<std::uint8_t>(sensorPos);
    QCOMPARE(run.open(), QString());
    // done() speaks only of sending. The last bytes may still be on their way through the port, so
    // the log gets a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(run.rig.log.size(), std::size_t(decoded), 30000);
    const std::vector<std::string> expected(std::size_t(decoded), line.toStdString());
    QCOMPARE(run.rig.log.lines(), expected);
    QVERIFY(run.closeAndFinish());
    // Counted again after closing: a last frame held back for its confirmation must not be logged
    // late by ClosePort().
    QCOMPARE(run.rig.log.size(), std::size_t(decoded));
}

void TestSim::faultyFramesAsTheyArrive_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fewest");  // frames decoded at least
    QTest::addColumn<int>("most");    // and at most
    QTest::addColumn<int>("every");   // every Nth frame reads otherLine
    QTest::addColumn<QString>("otherLine");

    // Every 4th of 40 frames makes ten faulty ones. With a byte left out, at most 40 - 10 = 30 can
    // decode, and if each takes its successor along, 40 - 20 = 20 remain; hence a range instead of
    // one number.
    const QStringList base{"--rpm", "4300", "--advance", "5", "--count", "40"};
    // Delay 194 becomes 13: the frame arrives whole and reads as sent, once the next frame's
    // CR confirms it; the 40th waits for a next frame that never comes.
    QTest::newRow("a CR inside every 4th frame")
        << base + QStringList{"--fault-cr", "4"} << 39 << 39 << 4
        << "POSITIVE, RPM = 4300, 18uS, 12deg, L12.5v, H14v";
    // A lost CR takes the next frame with it.
    QTest::newRow("a byte of every 4th frame left out")
        << base + QStringList{"--fault-drop", "4"} << 20 << 30 << 0 << QString();
}

void TestSim::faultyFramesAsTheyArrive()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, fewest);
    QFETCH(int, most);
    QFETCH(int, every);
    QFETCH(QString, otherLine);

    SimRun run(arguments);
    QCOMPARE(run.open(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 30000);
    // Closing first fixes the log, and the ended process has written all of its standard error,
    // which the summary check below needs.
    QVERIFY(run.closeAndFinish());
    const auto lines = run.rig.log.lines();
    QVERIFY2(int(lines.size()) >= fewest && int(lines.size()) <= most,
             qPrintable(QString::number(lines.size())));
    const std::string at4300 = "POSITIVE, RPM = 4300, 272uS, 5deg, L12.5v, H14v";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The test for every > 0 comes first because a row may pass 0, which must not reach the
        // modulo. With 4, the lines at index 3, 7 and so on up to 35 are the other ones.
        const bool other = every > 0 && (i + 1) % std::size_t(every) == 0;
        QCOMPARE(lines[i], other ? otherLine.toStdString() : at4300);
    }
    // The simulator's count leaves out bytes 13 put in by --fault-cr: it reports 0 although that
    // row sends ten such frames.
    static const QRegularExpression summary(QStringLiteral("sent 40 frames, 0 with a byte 13"));
    QVERIFY(QString::fromLocal8Bit(run.process().readAllStandardError()).contains(summary));
}

void TestSim::sweepStaysPlausible()
{
    // 150 frames at line rate are about 1.7 s: most of a 2-second cycle, up and back down.
    SimRun run({"--profile", "sweep", "--sweep-seconds", "2", "--count", "150"});
    QCOMPARE(run.open(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 30000);
    // Frames between 12000 and 12900 rpm carry a 13 in their period count; the simulator says
    // how many it sent, and every frame is decoded all the same.
    static const QRegularExpression summary(
        QStringLiteral("sent 150 frames, (\\d+) with a byte 13"));
    // Read before the port is closed, so this relies on the summary being out by the time the
    // simulator says done.
    const auto said = summary.match(QString::fromLocal8Bit(run.process().readAllStandardError()));
    QVERIFY(said.hasMatch());
    QVERIFY(said.captured(1).toUInt() > 0);
    // All 150 can arrive only if the last frame has no 13 inside, as it would otherwise wait for a
    // next one.
    QTRY_COMPARE_WITH_TIMEOUT(run.rig.log.size(), std::size_t(150), 30000);
    QVERIFY(run.closeAndFinish());

    std::vector<Decoded> points;
    for (const auto& line : run.rig.log.lines())
        points.push_back(parse(line));
    int inBand = 0;
    for (const Decoded& p : points) {
        // The lower bound also catches a line parse() could not read, since that gives -1.
        QVERIFY2(p.rpm >= 1000 && p.rpm <= 20000, qPrintable(QString::number(p.rpm)));
        QVERIFY2(p.advance >= 0 && p.advance <= 12, qPrintable(QString::number(p.advance)));
        // Period 3401 at 12600 rpm makes a count about 1.4 uS. A high byte of 13 covers counts
        // 3328 to 3583, roughly 12880 down to 11960 rpm, which is this band.
        inBand += p.rpm >= 12000 && p.rpm <= 12900;
    }
    QVERIFY(inBand > 0);
    // Of several equal maxima max_element returns the first, so the loop below stays on the rising
    // side.
    const auto top =
        std::max_element(points.begin(), points.end(),
                         [](const Decoded& a, const Decoded& b) { return a.rpm < b.rpm; });
    QVERIFY(points.front().rpm <= 1100);
    QVERIFY(top->rpm >= 19500);
    QVERIFY(points.back().rpm < top->rpm / 2);  // on its way down again
    // Up the sweep, the speed only rises and the advance never falls back.
    for (auto p = points.begin(); p + 1 <= top; ++p) {
        QVERIFY((p + 1)->rpm >= p->rpm);
        if ((p + 1)->rpm < 10000)
            QVERIFY((p + 1)->advance >= p->advance);
    }
    QVERIFY(top->advance > points.front().advance);
    // The frames must have reached the table as well as the log, in a low and in a high bin.
    QVERIFY(run.rig.table.readBin(10).filled());
    QVERIFY(run.rig.table.readBin(200).filled());
}

void TestSim::replaysCapture()
{
    // The frames differ from one another so that the log shows which one went missing.
    const auto frames = distinctFrames(4);
    std::vector<std::uint8_t> capture;
    appendFrame(capture, frames[0]);
    capture.insert(capture.end(), {7, 7, 7});  // a torn frame: the next chunk is 14 bytes
    appendFrame(capture, frames[1]);
    appendFrame(capture, frames[2]);
    appendFrame(capture, frames[3]);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("capture.bin");
    {
        // The inner block closes the file, and so flushes it, before the simulator opens it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(capture.data()), qint64(capture.size()));
    }

    SimRun run({"--replay", file});
    QCOMPARE(run.open(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(run.done(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(run.rig.log.size(), std::size_t(3), 30000);
    // The three stray bytes spoil frames[1], which follows them; decoding is back in step at
    // frames[2].
    QCOMPARE(run.rig.log.lines(), linesOf({frames[0], frames[2], frames[3]}));
    QVERIFY(run.closeAndFinish());
}

void TestSim::stopsOnSigterm()
{
    // No --count, so the stream goes on until it is stopped. Ten decoded lines prove that it is
    // running when the signal comes.
    SimRun run({});
    QCOMPARE(run.open(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(run.rig.log.size() >= 10, 30000);
    run.process().terminate();
    QVERIFY(run.process().waitForFinished(10000));
    // A process killed by an unhandled SIGTERM would count as CrashExit, so this shows that the
    // simulator catches the signal and leaves by itself.
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    // The device went with it; the port stays open until closed, and closes.
    QVERIFY(run.port().Connected());
    run.port().ClosePort();
    QVERIFY(!run.port().Connected());
}

// Exit code 2 stands for a command line that is refused as written, 1 for a well-formed request
// that cannot be met. Advance 13 is such a request: the spark would have to come one degree before
// the sensor angle of 12.
void TestSim::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--fault-garbage N";
    QTest::newRow("unknown option") << QStringList{"--bogus", "1"} << 2 << "unknown option --bogus";
    QTest::newRow("speed too low") << QStringList{"--rpm", "10"} << 2 << "bad value for --rpm";
    QTest::newRow("help names the new faults") << QStringList{"--help"} << 0 << "--fault-insert N";
    QTest::newRow("volts out of range")
        << QStringList{"--rpm", "4300", "--volt-high", "256"} << 2 << "bad value for --volt-high";
    QTest::newRow("advance past the sensor")
        << QStringList{"--rpm", "4300", "--advance", "13"} << 1 << "no frame gives";
    QTest::newRow("missing capture")
        << QStringList{"--replay", "/nonexistent/capture.bin"} << 1 << "cannot read";
}

void TestSim::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess sim;
    sim.start(TORVIDANE_SIM, arguments);
    // Needs no SimRun, because no port is opened and each of these runs must end on its own. The
    // wait also fails if the program could not be started.
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), exitCode);
    // Both streams are joined, as a row does not say which of them carries its text.
    const QString said =
        QString::fromLocal8Bit(sim.readAllStandardOutput() + sim.readAllStandardError());
    QVERIFY2(said.contains(output), qPrintable(said));
}

// A QCoreApplication is enough: QProcess and the QTRY macros need an event loop but no display.
QTEST_GUILESS_MAIN(TestSim)

#include "tst_sim.moc"
