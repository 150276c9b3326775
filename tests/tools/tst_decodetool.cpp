// torvidane-decode as a user runs it: recorded streams in, status lines, the text table and
// error reports out, with their exit statuses.
#include "core/ArrivalIndex.h"
#include "core/Measurement.h"
#include "core/ProcessState.h"
#include "tests/common/FrameBytes.h"

#include <QTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Runs the decoder as a child process on byte streams built from single frames, and compares its
// exit status, standard output and standard error with texts worked out by hand. The small helpers
// make the streams: frames of 11 bytes that end in a CR, and filler without one. The tests pass
// them to run() as standard input or save them with writeFile() for the tool to open by name. Both
// work with the scratch folder that init() makes anew, so a test has to write its files before it
// calls run().
QByteArray frame(std::uint16_t left, std::uint16_t right, std::uint16_t delay, std::uint16_t period,
                 std::uint8_t voltLow = 125, std::uint8_t voltHigh = 14)
{
    const auto bytes = frameBytes(left, right, delay, period, voltLow, voltHigh);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), FrameSize);
}

// A frame with equal left and right counts, so its status line has no polarity word.
QByteArray plain(std::uint16_t delay, std::uint16_t period, std::uint8_t voltLow = 125,
                 std::uint8_t voltHigh = 14)
{
    return frame(7, 7, delay, period, voltLow, voltHigh);
}

// The letter A is byte 65, not 13, so filler never ends a chunk by itself; the caller adds Cr
// where the chunk is to end.
QByteArray filler(int n)
{
    return QByteArray(n, 'A');
}

const QByteArray Cr("\r");
// The table's first line, which the tool writes even if no row follows.
const QByteArray Header("RPM,Delay,Deg,Volt L,Volt H\r\n");

// The -1 stays when the tool could not be started, ran too long or crashed. The tests expect 0 or
// 2, so such a run fails where the exit code is checked.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

}  // namespace

// A test with a _data() partner runs once for each of its rows, and init() runs before each of
// those runs. A file written for one row is therefore gone in the next, and a row that needs a
// file must write it itself.
class TestDecodeTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void statusLines_data();
    void statusLines();
    void sensorPos_data();
    void sensorPos();
    void table_data();
    void table();
    void inputSources_data();
    void inputSources();
    void largeStreamDecodesEveryFrameOnce();
    void thirteenVoltStreamPrintsALinePerFrame();
    void stats_data();
    void stats();
    void help();
    void errors_data();
    void errors();
    void failedWriteIsAnError_data();
    void failedWriteIsAnError();
    void framesCsv();
    void framesCsvArrivals_data();
    void framesCsvArrivals();
    void statsAgainstReference_data();
    void statsAgainstReference();

private:
    // Runs the tool in the scratch folder, with `input` as its standard input.
    Result run(const QStringList& arguments, const QByteArray& input = {},
               const QString& outputFile = {});
    QString writeFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDecodeTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Waits up to 60 seconds for the tool to end and returns its exit status and both outputs. A
// failure on the way gives a default Result. With outputFile set, standard output goes to that
// file and the out field stays empty.
Result TestDecodeTool::run(const QStringList& arguments, const QByteArray& input,
                           const QString& outputFile)
{
    // Standard input comes from a file outside the working folder, not a pipe: a decoder that
    // reads a file instead ends without reading it, and on Windows a pipe written after the
    // child has ended fails the wait for its exit.
    QTemporaryDir inputDir;
    QFile inputFile(inputDir.filePath(QStringLiteral("stdin.bin")));
    if (!inputDir.isValid() || !inputFile.open(QIODevice::WriteOnly) ||
        inputFile.write(input) != input.size())
        return {};
    // Closing writes out what QFile still buffers, before the child opens the file by its name.
    inputFile.close();
    // Declared after inputDir and so destroyed before it: on a timeout the destructor of QProcess
    // kills the child first, and only then is the folder with its input removed.
    QProcess process;
    // Relative names in the arguments, such as stream.bin, are looked up here, in the folder that
    // writeFile() fills.
    process.setWorkingDirectory(m_dir->path());
    process.setStandardInputFile(inputFile.fileName());
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(DECODE_TOOL_PATH), arguments);
    if (!process.waitForStarted())
        return {};
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Returns the path of the new file, or an empty string if it could not be written whole. The file
// is closed on return, so the tool can read it at once.
QString TestDecodeTool::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

// The texts follow from the raw counts. A delay count is 1.404 us, so 200 is 280.8 and shows as
// 281uS. The delay's share of the period, in degrees, is taken from the default position 12: 450
// in 10000 is 16.2 degrees, which leaves -4.2 and shows as -4deg. The low voltage counts tenths of
// a volt, the high one whole volts.
void TestDecodeTool::statusLines_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("lines");

    QTest::newRow("worked example")
        << frame(100, 200, 200, 10000)
        << QByteArray("POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v\n");
    // Four frames give three lines, as the one with period 0 has no speed to show. A left count
    // below the right one, 100 and 200, reads as POSITIVE, 300 and 2 as NEGATIVE, and equal
    // counts, 9 and 9, get no word.
    QTest::newRow("frames in stream order, zero period ignored")
        << frame(100, 200, 200, 10000) + frame(9, 9, 500, 10000) + plain(200, 0) +
               frame(300, 2, 300, 2857, 118, 12)
        << QByteArray(
               "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v\n"
               "RPM = 4300, 702uS, -6deg, L12.5v, H14v\n"
               "NEGATIVE, RPM = 15000, 421uS, -26deg, L11.8v, H12v\n");
    QTest::newRow("empty stream") << QByteArray() << QByteArray();
    // After noise a frame alone may be a piece of it: it is decoded once the next one is there.
    QTest::newRow("garbage up to a CR is dropped")
        << QByteArray("noise") + Cr + plain(200, 10000) + plain(450, 10000, 120, 15)
        << QByteArray(
               "RPM = 4300, 281uS, 5deg, L12.5v, H14v\n"
               "RPM = 4300, 632uS, -4deg, L12v, H15v\n");
    QTest::newRow("a frame alone after garbage waits for the next")
        << QByteArray("noise") + Cr + plain(200, 10000) << QByteArray();
    // With their CR these chunks are one byte shorter and one byte longer than a frame of 11, so
    // ending in a CR is not enough to be taken for one.
    QTest::newRow("10- and 12-byte chunks are dropped")
        << filler(9) + Cr + filler(11) + Cr + plain(450, 10000, 120, 15) + plain(200, 10000)
        << QByteArray(
               "RPM = 4300, 632uS, -4deg, L12v, H15v\n"
               "RPM = 4300, 281uS, 5deg, L12.5v, H14v\n");
    // Delay 269 has 13 as its low byte: once in step, that frame is decoded like any other.
    QTest::newRow("data byte 13 in step")
        << plain(200, 10000) + plain(269, 10000) + plain(450, 10000, 120, 15)
        << QByteArray(
               "RPM = 4300, 281uS, 5deg, L12.5v, H14v\n"
               "RPM = 4300, 378uS, 2deg, L12.5v, H14v\n"
               "RPM = 4300, 632uS, -4deg, L12v, H15v\n");
    QTest::newRow("300 bytes without a CR lose no frame after them")
        << filler(300) + Cr + plain(200, 10000) + plain(450, 10000, 120, 15)
        << QByteArray(
               "RPM = 4300, 281uS, 5deg, L12.5v, H14v\n"
               "RPM = 4300, 632uS, -4deg, L12v, H15v\n");
    // Taking 10 bytes cuts off the eleventh, the CR. A stream that ends inside a frame is no
    // error: the exit status stays 0 and nothing goes to standard error.
    QTest::newRow("a frame without its CR at the end is not decoded")
        << plain(200, 10000) + plain(450, 10000).left(10)
        << QByteArray("RPM = 4300, 281uS, 5deg, L12.5v, H14v\n");
}

void TestDecodeTool::statusLines()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, lines);

    const Result result = run({}, stream);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, lines);
    QCOMPARE(result.err, QByteArray());
}

void TestDecodeTool::sensorPos_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("advance");

    // Delay 200 in period 10000 is 7.2 degrees after the sensor.
    QTest::newRow("default 12") << QStringList() << QByteArray("5deg");
    QTest::newRow("0") << QStringList{"--sensor-pos", "0"} << QByteArray("-7deg");
    QTest::newRow("255") << QStringList{"--sensor-pos", "255"} << QByteArray("248deg");
    QTest::newRow("joined with =") << QStringList{"--sensor-pos=30"} << QByteArray("23deg");
    // Read as octal, 010 would be 8 and give 0.8, shown as 1deg. As decimal 10 it gives 2.8, shown
    // as 3deg.
    QTest::newRow("leading zero is still decimal")
        << QStringList{"--sensor-pos", "010"} << QByteArray("3deg");
    QTest::newRow("the last one given counts")
        << QStringList{"--sensor-pos", "0", "--sensor-pos", "40"} << QByteArray("33deg");
}

void TestDecodeTool::sensorPos()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, advance);

    // One frame is enough here: at the very start of a stream, with no noise before it and no 13
    // among its data, it is decoded without waiting for a second.
    const Result result = run(arguments, plain(200, 10000));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "RPM = 4300, 281uS, " + advance + ", L12.5v, H14v\n");
}

void TestDecodeTool::table_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("text");

    // Sent from the highest speed to the lowest, so rows in ascending order cannot come from
    // merely keeping the order of arrival.
    const QByteArray threeBins =
        plain(300, 2857, 118, 12) + plain(450, 10000, 120, 15) + plain(100, 41666, 5, 0);

    QTest::newRow("empty stream") << QStringList{"--table"} << QByteArray() << Header;
    QTest::newRow("rows ascend whatever the order of frames")
        << QStringList{"--table"} << threeBins
        << Header + "1000;140;11;0.5;0\r\n4300;632;-4;12;15\r\n15000;421;-26;11.8;12\r\n";
    // Position 40 is 28 more than the default 12 and moves only the degrees: 11 becomes 39, -4
    // becomes 24 and -26 becomes 2. Speeds, delays and voltages stay.
    QTest::newRow("with a sensor position")
        << QStringList{"--sensor-pos", "40", "--table"} << threeBins
        << Header + "1000;140;39;0.5;0\r\n4300;632;24;12;15\r\n15000;421;2;11.8;12\r\n";
    QTest::newRow("a later frame replaces the bin")
        << QStringList{"--table"} << plain(200, 10000) + plain(450, 10000, 120, 15)
        << Header + "4300;632;-4;12;15\r\n";
    // Period 2000 is bin 215, filed but never exported; 50000 is bin 8, never filed.
    QTest::newRow("only bins 10 to 200")
        << QStringList{"--table"} << plain(200, 2000) + plain(200, 50000) << Header;
    // Delay 269 puts a 13 inside the frame, so it waits for a good frame after it. The 12-byte
    // chunk is not one, and the row for 4300 never appears.
    QTest::newRow("skipped chunks leave no row")
        << QStringList{"--table"} << plain(269, 10000) + filler(11) + Cr << Header;

    // The statistics CSV of File > Export statistics..., written by the same code.
    const QByteArray csvHeader =
        "RPM,Frames,Advance mean,Advance min,Advance max,Advance sigma,Delay mean,Delay min,"
        "Delay max,Delay sigma,Reference,Difference\r\n";
    // The table keeps the last frame of a bin, the statistics take them all. Bin 4300 gets the
    // advances 5, -4 and -4: the mean is -1, the squared differences 36, 9 and 9 make 54, and 54 /
    // 3 = 18 has the root 4.243. The division is by the number of frames, not by one less. With no
    // reference given, the last two columns stay empty.
    QTest::newRow("statistics CSV")
        << QStringList{"--stats-csv"} << plain(200, 10000) + plain(450, 10000, 120, 15) + threeBins
        << csvHeader +
               "1000,1,11.000,11,11,0.000,140.000,140,140,0.000,,\r\n"
               "4300,3,-1.000,-4,5,4.243,515.000,281,632,165.463,,\r\n"
               "15000,1,-26.000,-26,-26,0.000,421.000,421,421,0.000,,\r\n";
    QTest::newRow("statistics CSV, only bins 10 to 200")
        << QStringList{"--stats-csv"} << plain(200, 2000) + plain(200, 50000) << csvHeader;
}

void TestDecodeTool::table()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, text);

    const Result result = run(arguments, stream);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, text);
    QCOMPARE(result.err, QByteArray());
    // Counts the header's bytes apart from the Header constant: 27 characters and the CR LF.
    if (stream.isEmpty())
        QCOMPARE(result.out.size(), 29);
}

void TestDecodeTool::inputSources_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("viaStdin");

    QTest::newRow("FILE") << QStringList{"stream.bin"} << false;
    QTest::newRow("standard input") << QStringList() << true;
    QTest::newRow("- is standard input") << QStringList{"-"} << true;
    QTest::newRow("FILE after --") << QStringList{"--", "stream.bin"} << false;
    QTest::newRow("FILE before the options") << QStringList{"stream.bin", "--table"} << false;
}

void TestDecodeTool::inputSources()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, viaStdin);

    const QByteArray stream = plain(100, 41666, 5, 0) + frame(100, 200, 200, 10000);
    QVERIFY(!writeFile("stream.bin", stream).isEmpty());
    // Something else on standard input shows which source was read.
    const Result result = run(arguments, viaStdin ? stream : plain(450, 10000));
    QCOMPARE(result.exitCode, 0);
    if (arguments.contains("--table")) {
        // The table has no column for polarity, so the unequal counts of the second frame show
        // only in the status lines below.
        QCOMPARE(result.out, Header + "1000;140;11;0.5;0\r\n4300;281;5;12.5;14\r\n");
    } else {
        QCOMPARE(result.out, QByteArray("RPM = 1000, 140uS, 11deg, L0.5v, H0v\n"
                                        "POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v\n"));
    }
}

void TestDecodeTool::largeStreamDecodesEveryFrameOnce()
{
    // Far more than one read or write block, so frames straddle the block edges; alternating
    // frames show a lost or repeated one by the line that follows it.
    constexpr int Frames = 30000;
    const QByteArray even = plain(200, 10000);
    const QByteArray odd = plain(450, 10000, 120, 15);
    QByteArray stream;
    // 30000 frames of 11 bytes make 330000 bytes. The two kinds differ in delay and in both
    // voltages, so they cannot be taken for each other.
    for (int i = 0; i < Frames; ++i)
        stream += (i % 2) ? odd : even;
    const QString path = writeFile("large.bin", stream);
    QVERIFY(!path.isEmpty());

    const Result result = run({path});
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.split('\n');
    // The output ends in a newline, so split() gives one empty piece after the last line.
    QCOMPARE(lines.size(), Frames + 1);
    QCOMPARE(lines.last(), QByteArray());
    for (int i = 0; i < Frames; ++i) {
        const QByteArray expected = (i % 2) ? "RPM = 4300, 632uS, -4deg, L12v, H15v"
                                            : "RPM = 4300, 281uS, 5deg, L12.5v, H14v";
        // QFAIL is used in place of QCOMPARE to name the line, counted from 1, which tells where
        // in the stream the decoder went wrong.
        if (lines[i] != expected)
            QFAIL(qPrintable(QString("line %1: %2").arg(i + 1).arg(lines[i])));
    }
}

void TestDecodeTool::thirteenVoltStreamPrintsALinePerFrame()
{
    // A 12 V system that charges: every frame reads 13 V, so every frame carries a 13 before
    // its CR. Each delay its own line, so a lost or repeated frame shows.
    constexpr int Frames = 100;
    QByteArray stream;
    QList<QByteArray> expected;
    for (int i = 0; i < Frames; ++i) {
        // Delays 150 to 249 lie 1.404 us apart, so their rounded values all differ. None of them
        // has 13 as a byte, which leaves the voltage as the only 13 before the CR.
        const auto delay = static_cast<std::uint16_t>(150 + i);
        stream += plain(delay, 10000, 125, 13);
        // 351 * 2 / 500 is 1.404, and adding 250, half the divisor, rounds in whole numbers: delay
        // 150 gives 105550 / 500, which is 211.
        const int us = (delay * 351 * 2 + 250) / 500;  // 1.404 us a count, to the nearest
        expected << QByteArray::number(us);
    }
    const Result result = run({}, stream);
    QCOMPARE(result.exitCode, 0);
    QList<QByteArray> lines = result.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    // Every frame but the last, which waits for a CR after it that never comes.
    QCOMPARE(lines.size(), Frames - 1);
    // Comparing from the front shows that the frame without a line is the last one and not one
    // from the middle.
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].startsWith("RPM = 4300, " + expected[i] + "uS, "), lines[i].constData());
        QVERIFY(lines[i].endsWith(", L12.5v, H13v"));
    }
}

void TestDecodeTool::stats_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("counters");

    // In each row the bytes received are 11 for each decoded frame plus the bytes skipped, dropped
    // and held. In the second row, 40 bytes are one decoded frame of 11 and 29 held: 3 of noise,
    // two frames of 11 and the 4 of the unfinished one.
    const QByteArray good = plain(200, 10000);
    QTest::newRow("clean stream")
        << QStringList{"--stats"} << good + good + good
        << QByteArray(
               "bytes received 33\nframes decoded 3\nbytes skipped 0\nsteps lost 0\n"
               "steps found 1\nbytes dropped 0\nbytes held at the end 0\n");
    // The noise costs the frame after it; the one after that waits for a frame after it, and
    // the last frame has no CR yet.
    QTest::newRow("noise and an unfinished frame, with --table")
        << QStringList{"--table", "--stats"} << good + "abc" + good + good + good.left(4)
        << QByteArray(
               "bytes received 40\nframes decoded 1\nbytes skipped 0\nsteps lost 1\n"
               "steps found 1\nbytes dropped 0\nbytes held at the end 29\n");
    QTest::newRow("nothing") << QStringList{"--stats"} << QByteArray()
                             << QByteArray(
                                    "bytes received 0\nframes decoded 0\nbytes skipped 0\n"
                                    "steps lost 0\nsteps found 0\nbytes dropped 0\n"
                                    "bytes held at the end 0\n");
}

void TestDecodeTool::stats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, counters);

    const Result result = run(arguments, stream);
    QCOMPARE(result.exitCode, 0);
    QByteArray expected;
    // Each counter stands on its own line of standard error with the program's name in front. The
    // last piece of the split is empty and gets no prefix.
    for (const QByteArray& line : counters.split('\n'))
        if (!line.isEmpty())
            expected += "torvidane-decode: " + line + "\n";
    QCOMPARE(result.err, expected);
    // The status lines or the table are as without --stats.
    QStringList without = arguments;
    // A second run without the option gives the output to compare with, so the rows need not spell
    // out the status lines or the table.
    without.removeAll("--stats");
    QCOMPARE(result.out, run(without, stream).out);
}

void TestDecodeTool::help()
{
    // A good frame waits on standard input, so the absence of an RPM line below shows that the
    // help is printed instead of decoding.
    const Result result = run({"--help"}, plain(200, 10000));
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith(
                 "Usage: torvidane-decode [--sensor-pos N] [--table | --stats-csv] [--stats] "
                 "[FILE]\n"),
             result.out.constData());
    // The space matters: in the usage line --stats is followed by a bracket or by -csv, so only
    // the description of the option further down can match.
    QVERIFY(result.out.contains("--stats "));
    QVERIFY(!result.out.contains("RPM ="));
    QCOMPARE(result.err, QByteArray());
}

void TestDecodeTool::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("missing file") << QStringList{"absent.bin"}
                                  << QByteArray(
                                         "cannot open 'absent.bin': No such file or directory");
    QTest::newRow("missing file with --table")
        << QStringList{"--table", "absent.bin"}
        << QByteArray("cannot open 'absent.bin': No such file or directory");
    // On POSIX systems a folder can be opened for reading and fails only at the first read, hence
    // "cannot read" where a missing file gives "cannot open".
    QTest::newRow("a folder") << QStringList{"."} << QByteArray("cannot read '.': Is a directory");
    QTest::newRow("a folder with --table")
        << QStringList{"--table", "."} << QByteArray("cannot read '.': Is a directory");
    // Only plain decimal digits from 0 to 255 are accepted. A sign, a space, an exponent or a hex
    // prefix is refused even where the number meant would fit, and the value of twenty nines is
    // too large for 64 bits. The -1 is taken as the option's value and refused as such, not
    // reported as an unknown option.
    for (const char* value :
         {"abc", "256", "-1", "+5", "", " 12", "12x", "1e2", "0x10", "99999999999999999999"}) {
        QTest::addRow("--sensor-pos '%s'", value)
            << QStringList{"--sensor-pos", value}
            << "invalid --sensor-pos value '" + QByteArray(value) + "' (expected 0 to 255)";
    }
    QTest::newRow("--sensor-pos=300")
        << QStringList{"--sensor-pos=300"}
        << QByteArray("invalid --sensor-pos value '300' (expected 0 to 255)");
    QTest::newRow("--sensor-pos without its value")
        << QStringList{"--sensor-pos"} << QByteArray("missing value for --sensor-pos");
    QTest::newRow("unknown long option")
        << QStringList{"--tabel"} << QByteArray("unknown option '--tabel'");
    QTest::newRow("unknown short option") << QStringList{"-t"} << QByteArray("unknown option '-t'");
    // Neither file exists, yet the message is about the second name: the arguments are checked
    // before a file is opened.
    QTest::newRow("two files") << QStringList{"a.bin", "b.bin"}
                               << QByteArray("unexpected argument 'b.bin' (only one FILE)");
}

void TestDecodeTool::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    // The frame on standard input could be decoded, so a tool that fell back to it after the error
    // would give itself away in the output. With --table not even the header may come out.
    const Result result = run(arguments, plain(200, 10000));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err, "torvidane-decode: " + message + "\n");
    QCOMPARE(result.out, QByteArray());
}

void TestDecodeTool::failedWriteIsAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("status lines") << QStringList();
    QTest::newRow("table") << QStringList{"--table"};
}

void TestDecodeTool::failedWriteIsAnError()
{
    QFETCH(QStringList, arguments);
    // /dev/full is a Linux device that fails each write as a full disk would. Where it does not
    // exist, the test is skipped rather than passed.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");

    // Standard output goes to the device and cannot be read back, so the exit status and the
    // message are what is left to check.
    const Result result = run(arguments, plain(200, 10000), "/dev/full");
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err,
             QByteArray("torvidane-decode: cannot write output: No space left on device\n"));
}

void TestDecodeTool::framesCsvArrivals_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QByteArray>("times");
    // The 13 V frame waits for the next one, yet is timed by the batch that held its CR.
    QTest::newRow("index") << true << QByteArray("0.100,0.350,0.350,0.900");
    // Without an index the first frame is at 0 and each later one about 11.46 ms after the one
    // before: 22.92 ms shows as 0.023 and 34.38 ms as 0.034.
    QTest::newRow("no index: the line's pace") << false << QByteArray("0.000,0.011,0.023,0.034");
}

void TestDecodeTool::framesCsvArrivals()
{
    QFETCH(bool, withIndex);
    QFETCH(QByteArray, times);
    const QByteArray stream = frame(5, 9, 1000, 20000, 125, 14) + frame(9, 5, 500, 10000, 120, 13) +
                              plain(300, 7000, 3, 0) + plain(200, 5000);
    const QString capture = writeFile(QStringLiteral("run-1.bin"), stream);
    QFile::remove(m_dir->filePath(QStringLiteral("run-1.idx")));
    if (withIndex) {
        // Each record holds the first byte of a batch, its length and its time in milliseconds;
        // together they cover the 44 bytes of the stream. The frames end after 11, 22, 33 and 44
        // bytes. The first ends within the first batch of 15, at 0.100, the next two within the
        // batch that reaches byte 35, both at 0.350, and the last in the final batch, at 0.900.
        std::vector<std::uint8_t> index;
        for (const ArrivalRecord& r :
             {ArrivalRecord{0, 15, 100}, ArrivalRecord{15, 20, 350}, ArrivalRecord{35, 9, 900}})
            appendArrivalRecord(index, r);
        // The tool is given only the capture's name and finds the index itself, beside the capture
        // under the same base name.
        writeFile(QStringLiteral("run-1.idx"),
                  QByteArray(reinterpret_cast<const char*>(index.data()), qsizetype(index.size())));
    }
    const QString out = m_dir->filePath(QStringLiteral("frames.csv"));
    const Result result = run({"--frames-csv", out, "--table", capture});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> rows = file.readAll().split('\n');
    rows.removeFirst();
    QByteArrayList got;
    // The file ends in a newline, which leaves an empty piece after the last row.
    for (const QByteArray& row : rows)
        if (!row.isEmpty())
            got << row.split(',').first();
    QCOMPARE(got.join(','), times);
}

void TestDecodeTool::framesCsv()
{
    // Frames as sent: positive, negative and no polarity, tenths of a volt and whole volts,
    // a 13 V frame, held until the next one confirms it, timed where it came all the same.
    const QByteArray stream = frame(5, 9, 1000, 20000, 125, 14) + frame(9, 5, 500, 10000, 120, 13) +
                              plain(300, 7000, 3, 0) + plain(200, 5000) + plain(150, 4000);
    const QString out = m_dir->filePath(QStringLiteral("frames.csv"));
    // Standard input has no index beside it, so the times follow the line's pace. The table goes
    // to standard output while the frames go to the named file.
    const Result result = run({"--frames-csv", out, "--table"}, stream);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The rows the frames stand for, from the decoder's own rule at the default position.
    QByteArray expected = "Time s,RPM,Delay us,Advance deg,Volt L V,Volt H V,Polarity\r\n";
    // The time and the polarity are given by hand, as neither is among the values that measure()
    // supplies below.
    const struct {
        QByteArray bytes;
        const char* time;
        const char* polarity;
    } sent[] = {{frame(5, 9, 1000, 20000, 125, 14), "0.000", "positive"},
                {frame(9, 5, 500, 10000, 120, 13), "0.011", "negative"},
                {plain(300, 7000, 3, 0), "0.023", ""},
                {plain(200, 5000), "0.034", ""},
                {plain(150, 4000), "0.046", ""}};
    for (const auto& f : sent) {
        // parseFrame() takes a span of exactly FrameSize bytes, which is the length frame() and
        // plain() give.
        SensorFrame parsed = parseFrame(std::span<const std::uint8_t, FrameSize>(
            reinterpret_cast<const std::uint8_t*>(f.bytes.constData()), FrameSize));
        const auto m = measure(parsed, DefaultSensorPos);
        // The measurement can be absent, so this has to come before m is read below.
        QVERIFY(m);
        // The low voltage comes in tenths and keeps a decimal only where it has one: 125 becomes
        // 12.5, 120 becomes 12 and 3 becomes 0.3. The high voltage is whole volts and is written
        // as it is.
        const auto volts = [](int tenths) {
            return tenths % 10 ? QByteArray::number(tenths / 10.0, 'f', 1)
                               : QByteArray::number(tenths / 10);
        };
        expected += QByteArray(f.time) + ',' + QByteArray::number(m->rpm) + ',' +
                    QByteArray::number(m->delayUs) + ',' + QByteArray::number(m->advance) + ',' +
                    volts(m->voltLow) + ',' + QByteArray::number(m->voltHigh) + ',' + f.polarity +
                    "\r\n";
    }
    QCOMPARE(csv, expected);
}

void TestDecodeTool::statsAgainstReference_data()
{
    QTest::addColumn<QString>("reference");
    QTest::newRow("text export") << "ref.txt";
    QTest::newRow("capture") << "ref.bin";
}

void TestDecodeTool::statsAgainstReference()
{
    QFETCH(QString, reference);
    QByteArray stream;
    // Two speeds with four frames each. Both delays are a twentieth of their period, 18 degrees,
    // so at the default position 12 both bins have an advance of -6.
    for (int i = 0; i < 4; ++i)
        stream += plain(1000, 20000) + plain(500, 10000);
    // The reference: the same frames, its table as the text export writes it.
    writeFile(QStringLiteral("ref.bin"), stream);
    // Made at the default position, so the exported table holds -6 in both rows whatever position
    // a later run is given.
    const Result table = run({"--table"}, stream);
    QCOMPARE(table.exitCode, 0);
    writeFile(QStringLiteral("ref.txt"), table.out);
    // Two degrees later: every bin 2 degrees more than the reference.
    const Result result = run({"--stats-csv", "--reference", reference}, stream);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    const QList<QByteArray> lines = result.out.split('\n');
    QCOMPARE(lines.size(), 4);  // header, two bins, the empty end
    // The difference is the last column, and splitting at the newline leaves the CR at the end of
    // the line.
    for (int i = 1; i <= 2; ++i)
        QVERIFY2(lines[i].endsWith(",0.000\r"), lines[i].constData());
    // At position 14 the advance becomes 14 - 18 = -4, which is 2 more than the -6 in the exported
    // table.
    const Result moved =
        run({"--stats-csv", "--sensor-pos", "14", "--reference", reference}, stream);
    QCOMPARE(moved.exitCode, 0);
    // A capture reference is decoded at the same position, so it moves along; an export stays.
    const QByteArray difference = reference.endsWith(".bin") ? ",0.000\r" : ",2.000\r";
    // Takes the two bins only, without the header before them and the empty piece after them.
    for (const QByteArray& line : moved.out.split('\n').mid(1, 2))
        QVERIFY2(line.endsWith(difference), line.constData());
    // The reference file exists here, so the refusal comes from the missing --stats-csv alone: the
    // option is not silently ignored.
    const Result alone = run({"--reference", reference}, stream);
    QCOMPARE(alone.exitCode, 2);
    QVERIFY(alone.err.contains("--reference needs --stats-csv"));
    // A reference that cannot be read ends the run with status 2, even though the stream itself
    // could be decoded.
    const Result missing = run({"--stats-csv", "--reference", "gone.txt"}, stream);
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("gone.txt"), missing.err.constData());
}

// The tool runs as a child process and nothing is drawn, so an application object without a GUI is
// enough and the test needs no display.
QTEST_GUILESS_MAIN(TestDecodeTool)
#include "tst_decodetool.moc"
