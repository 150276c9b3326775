// torvidane --open-capture FILE --report OUT.pdf, run as the user runs it and without a
// display: the PDF holds the capture's figures at the position given or saved, ".pdf" is forced
// onto the name, and a missing capture, a bad reference or a bad position end it with status 1
// and a message, leaving an existing file whole.
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/PdfText.h"
#include "tests/common/ProgramRun.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

// POSIX leaves this declaration to the program. It stands at global scope because inside the
// unnamed namespace it would name another variable.
extern char** environ;

namespace {

// Three frames at 4300 rpm, delay 281 us, advance 5 at position 12 (12.8 at 20); two at
// 2100 rpm, delay 421 us, advance 7 at 12 (14 at 20).
QByteArray smallCapture()
{
    // 3 + 2 frames at two speeds give the "2 bins measured, 5 frames" that the tests look for in
    // the PDF, so a change here changes those lines too.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    for (int i = 0; i < 2; ++i)
        appendFrame(bytes, frameBytes(1, 1, 300, 20000, 125, 14));
    // This constructor copies the bytes, so the array outlives the vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Runs the program with arguments given as bytes, as a shell passes a name that is not UTF-8
// (QProcess would pass it as UTF-8 text); standard error goes to errorFile. Its exit status, or
// -1 when it did not end within 20 s or did not exit normally.
int runWithBytes(const std::vector<QByteArray>& arguments, const QByteArray& errorFile)
{
    // Held in a variable because argv[0] points into it until execve(). The other pointers point
    // into arguments, which the caller keeps alive during the call.
    const QByteArray program = PROGRAM_PATH;
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    // execve() takes no counts: a null pointer ends the argument list, and another ends the
    // environment below.
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        // The compared length takes in the "=", so only the variable of exactly that name is
        // dropped: DISPLAY=:0 goes, while a DISPLAY_X=1 would stay.
        const bool display = std::strncmp(*entry, "DISPLAY=", 8) == 0 ||
                             std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) == 0 ||
                             std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) == 0;
        if (!display)
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    // Both lists are built before the fork, so the child only calls open, dup2, execve and _exit,
    // which may be used there even if the parent has other threads. _exit also skips the parent's
    // exit handlers; 127 is what a shell returns for a command it cannot run.
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errorFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            ::dup2(err, 2);
        ::execve(argv[0], argv.data(), environment.data());
        ::_exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    // 2000 rounds of 10 ms make the 20 s. WNOHANG returns 0 while the child runs and its id once
    // it has ended, which also reaps it. After the last round the child is killed and waited for,
    // so that no process stays behind.
    for (int waited = 0; waited < 2000; ++waited) {
        // A child ended by a signal has no exit status, so a crash gives -1 and cannot pass for
        // success.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QTest::qSleep(10);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

}  // namespace

class TestReportCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so each starts with a new
    // folder and an untouched capture.
    void init();
    void reportHoldsTheCapturesFigures_data();
    void reportHoldsTheCapturesFigures();
    void impossibleFramesAreCountedNotFiled();
    void failureEndsWithAMessage_data();
    void failureEndsWithAMessage();
    void namesAreTakenAsBytes();
    void linkIsReplacedNotWrittenThrough();
    void folderIsRefusedAsTheReport_data();
    void folderIsRefusedAsTheReport();
    void unusableSettingsAreSaid();
    void paperFollowsTheLocaleOrIsAsAsked_data();
    void paperFollowsTheLocaleOrIsAsAsked();
    void captureAloneIsReported();
    void captureAsTheReference();

private:
    // A plain private method and not a slot, so Qt Test does not run it as a test.
    ProgramRun run(const QStringList& arguments);

    // Held by pointer so that init() can put a new folder in its place; the old one is deleted
    // from the disk with its object. Paths such as m_capture are good for one test only.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_capture;
};

void TestReportCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_capture = m_dir->filePath(QStringLiteral("small.bin"));
    writeBytes(m_capture, smallCapture());
}

ProgramRun TestReportCommand::run(const QStringList& arguments)
{
    // The saved settings of this test alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    // The variable is set in the test's own process for the child to inherit, so it has to be set
    // before the program starts.
    return runProgram(QStringLiteral(PROGRAM_PATH), arguments);
}

void TestReportCommand::reportHoldsTheCapturesFigures_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("rows");
    // A row begins with the speed and its count of frames, then the advance figures, and ends with
    // the delay and the two voltages. For 2100 rpm that is 2 frames, advance 7, delay 421, 12.5
    // and 14.
    QTest::newRow("default position")
        << QStringList() << "12°"
        << QStringList{"2100 2 7 7.0 7 7 0.0 421 12.5 14", "4300 3 5 5.0 5 5 0.0 281 12.5 14"};
    // The sensor position goes from 12 to 20, and the advance rises by the same 8 degrees: 7
    // becomes 15 and 5 becomes 13. Counts, delays and voltages do not depend on it.
    QTest::newRow("--sensor-pos 20") << QStringList{"--sensor-pos", "20"} << "20°"
                                     << QStringList{"2100 2 15 15.0 15 15 0.0 421 12.5 14",
                                                    "4300 3 13 13.0 13 13 0.0 281 12.5 14"};
}

void TestReportCommand::reportHoldsTheCapturesFigures()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, position);
    QFETCH(QStringList, rows);
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    // The old file stands under the forced name, not the one given, so the test also shows that a
    // good report replaces what was there.
    writeBytes(pdf, "an older report");
    const ProgramRun result =
        run(QStringList{"--open-capture", m_capture, "--report", m_dir->filePath("report.data")} +
            extra);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!QFile::exists(m_dir->filePath("report.data")), "the extension is forced");
    QCOMPARE(pdfPages(pdf), 2);
    // The lines are compared whole with contains(), so a changed space or column in the PDF fails
    // the test.
    const QStringList lines = pdfLines(pdf);
    QVERIFY2(lines.contains(QStringLiteral("Capture small.bin")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("Sensor position ") + position));
    QVERIFY(lines.contains(QStringLiteral("2 bins measured, 5 frames; no reference")));
    for (const QString& row : rows)
        QVERIFY2(lines.contains(row), qPrintable(row + u'\n' + lines.join(u'\n')));
}

void TestReportCommand::impossibleFramesAreCountedNotFiled()
{
    // A spark 12 revolutions after the sensor pulse (delay 60000, period 5000, no 13 inside)
    // and a period beyond 25000 rpm: refused and counted, as the window's table refuses them.
    std::vector<std::uint8_t> bytes;
    appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    appendFrame(bytes, frameBytes(1, 1, 60000, 5000, 125, 14));
    // A tenth of the period of the good frames means ten times their 4300 rpm, so 43000.
    appendFrame(bytes, frameBytes(1, 1, 200, 1000, 125, 14));
    appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    // Overwrites the capture init() made, at the same path, so the usual arguments still serve.
    writeBytes(m_capture,
               QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    const ProgramRun result = run(QStringList{"--open-capture", m_capture, "--report", pdf});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = pdfLines(pdf);
    // A refused frame counts as skipped bytes too: two frames of 11 bytes make the 22.
    QVERIFY2(lines.contains(QStringLiteral("Frames 2 decoded, 2 refused, 22 bytes skipped")),
             qPrintable(lines.join(u'\n')));
    // The two good frames are alike and share one bin; a refused frame that was filed would change
    // the count of bins or of frames.
    QVERIFY2(lines.contains(QStringLiteral("1 bin measured, 2 frames; no reference")),
             qPrintable(lines.join(u'\n')));
    // Half the period of the 4300 rpm frames is 8600 rpm, where the frame with the impossible
    // delay would show had it been filed by its speed alone.
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith(QStringLiteral("8600")), qPrintable(line));
}

void TestReportCommand::failureEndsWithAMessage_data()
{
    // CAPTURE and OUT stand for paths that are not known yet: init() makes a new folder for each
    // row after the table is built, and the test puts the real names in.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // CAPTURE becomes a regular file, so a path below it cannot exist, whoever runs the test. The
    // missing folder in the last row relies on the same thing.
    QTest::newRow("missing capture")
        << QStringList{"--open-capture", "CAPTURE/gone.bin", "--report", "OUT"}
        << "Cannot read file \"CAPTURE/gone.bin\"";
    QTest::newRow("no capture named") << QStringList{"--report", "OUT"} << "--report needs";
    QTest::newRow("position out of range")
        << QStringList{"--open-capture", "CAPTURE", "--report", "OUT", "--sensor-pos", "101"}
        << "--sensor-pos '101' is not a whole number";
    // The reference is the old report itself, which holds no reference data. It must be refused
    // before the report is written, or the old text would be lost.
    QTest::newRow("bad reference")
        << QStringList{"--open-capture", "CAPTURE", "--report", "OUT", "--reference", "OUT"}
        << "Cannot read reference";
    QTest::newRow("paper unknown")
        << QStringList{"--open-capture", "CAPTURE", "--report", "OUT", "--paper", "A5"}
        << "--paper 'A5' is neither A4 nor Letter.";
    QTest::newRow("paper without a report")
        << QStringList{"--open-capture", "CAPTURE", "--paper", "A4"}
        << "--paper is given with --report only.";
    // The same file given twice still counts as two.
    QTest::newRow("two captures alone") << QStringList{"CAPTURE", "CAPTURE", "--report", "OUT"}
                                        << "one capture at a time: 2 files were given.";
    QTest::newRow("a capture alone and --open-capture")
        << QStringList{"CAPTURE", "--open-capture", "CAPTURE", "--report", "OUT"}
        << "a capture is given both alone and with --open-capture.";
    QTest::newRow("folder missing")
        << QStringList{"--open-capture", "CAPTURE", "--report", "CAPTURE/no/such/report"}
        << "Cannot create file";
}

void TestReportCommand::failureEndsWithAMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString out = m_dir->filePath(QStringLiteral("old.pdf"));
    writeBytes(out, "an older report");
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("CAPTURE"), m_capture);
        argument.replace(QStringLiteral("OUT"), out);
    }
    // The message shows names with native separators, so the expected text is converted in the
    // same way.
    message.replace(QStringLiteral("CAPTURE"), QDir::toNativeSeparators(m_capture));
    const ProgramRun result = run(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("torvidane: ") + message), qPrintable(result.err));
    // Checked for every row, also where the arguments do not name this file: no failure may touch
    // it.
    QCOMPARE(fileBytes(out), QByteArray("an older report"));
}

void TestReportCommand::namesAreTakenAsBytes()
{
    // A capture, a reference and the report's folder whose names are Latin-1, not UTF-8.
    const QByteArray here = QFile::encodeName(m_dir->path());
    // A lone 0xE9 is not valid UTF-8, so the name would not survive a trip through QString. That
    // is why the folder and files here are made with POSIX calls on bytes.
    const QByteArray folder = here + "/caf\xe9";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // Removed by its bytes whatever happens: Qt's removal passes over names it cannot decode.
    struct RemovedAtEnd {
        QByteArray folder;
        // Runs on an early return from a failed check too. FTW_DEPTH visits a folder's contents
        // before the folder, which remove() needs, as it only takes empty ones; FTW_PHYS keeps the
        // walk from following links out of the tree.
        ~RemovedAtEnd()
        {
            ::nftw(
                folder.constData(),
                [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    } removed{folder};
    const QByteArray capture = folder + "/s\xe9rie.bin";
    // The literal is split because a hex escape takes in every hex digit that follows: "\xe9f"
    // would be read as one escape. The capture's name needs no split, as r is not a hex digit.
    const QByteArray reference = folder +
                                 "/r\xe9"
                                 "f.txt";
    const QByteArray content = smallCapture();
    for (const auto& [name, bytes] :
         {std::pair{capture, content},
          std::pair{reference,
                    QByteArray("RPM,Delay,Deg,Volt L,Volt H\r\n2100;421;7;12.5;14\r\n")}}) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    // This test does not go through run(), so it sets the folder itself, and before runWithBytes()
    // copies the environment.
    qputenv("XDG_CONFIG_HOME", here + "/config");
    const QByteArray errors = here + "/errors.txt";
    const int status = runWithBytes(
        {"--open-capture", capture, "--reference", reference, "--report", folder + "/report"},
        errors);
    QVERIFY2(status == 0, fileBytes(QFile::decodeName(errors)).constData());
    const QString pdf = QStringLiteral("%1/report.pdf").arg(m_dir->path());
    // Read by its bytes: moved to a name Qt can spell.
    QVERIFY(::rename((folder + "/report.pdf").constData(), QFile::encodeName(pdf).constData()) ==
            0);
    const QStringList lines = pdfLines(pdf);
    // The byte that cannot be decoded is written out as the four characters \xE9, so the name
    // stays readable and is not mistaken for another.
    QVERIFY2(lines.contains(QStringLiteral("Capture s\\xE9rie.bin")),
             qPrintable(lines.join(u'\n')));
    // Searched in the joined text because the reference's name is only part of its line.
    QVERIFY2(lines.join(u'\n').contains(QStringLiteral("r\\xE9f.txt")),
             qPrintable(lines.join(u'\n')));
}

void TestReportCommand::linkIsReplacedNotWrittenThrough()
{
    // A link where the report goes, as one dropped among the runs could be: the report takes
    // the link's place, and the file it led to stays as it was, as the exports leave it.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.txt"));
    writeBytes(elsewhere, "not a report");
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    QVERIFY(QFile::link(elsewhere, pdf));
    const ProgramRun result = run({"--open-capture", m_capture, "--report", pdf});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(fileBytes(elsewhere), QByteArray("not a report"));
    // Needed beside the check of elsewhere.txt: together they show that the link was replaced by a
    // real file and not followed.
    QVERIFY(!QFileInfo(pdf).isSymLink());
    QCOMPARE(pdfPages(pdf), 2);
}

void TestReportCommand::folderIsRefusedAsTheReport_data()
{
    QTest::addColumn<QString>("out");  // in the test's folder
    QTest::newRow("a name ending in a slash") << "reports/";
    QTest::newRow("a folder by the report's name") << "report.pdf";
}

void TestReportCommand::folderIsRefusedAsTheReport()
{
    QFETCH(QString, out);
    // mkpath() makes a folder for both rows. The second already ends in .pdf, so forcing the
    // extension does not lead away from it.
    QVERIFY(QDir(m_dir->path()).mkpath(out));
    const QString given = m_dir->filePath(out);
    const ProgramRun result = run({"--open-capture", m_capture, "--report", given});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("torvidane: Cannot create file \"%1\". It names a "
                                                "folder, not a file.")
                                     .arg(QDir::toNativeSeparators(given))),
             qPrintable(result.err));
    // Hidden entries are listed too, so a temporary file left behind under a dotted name would
    // fail the test.
    QCOMPARE(QDir(given).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestReportCommand::unusableSettingsAreSaid()
{
    // The settings file a folder: nothing can be read from it.
    const QString settings = m_dir->filePath(QStringLiteral("config/Vantorell.conf"));
    // This is inside the folder run() gives as XDG_CONFIG_HOME. A folder cannot be read as a file
    // even by root, which removed read permission would not ensure.
    QVERIFY(QDir().mkpath(settings));
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    const ProgramRun result = run({"--open-capture", m_capture, "--report", pdf});
    // Bad settings are only a warning: the report is still made and the status stays 0.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.err.contains(QDir::toNativeSeparators(settings)), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("The report is made with the default settings.")),
             qPrintable(result.err));
    QCOMPARE(pdfPages(pdf), 2);
}

void TestReportCommand::paperFollowsTheLocaleOrIsAsAsked_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("paper");
    const QString a4 = QStringLiteral("595 x 842 pts (A4)");
    const QString letter = QStringLiteral("612 x 792 pts (letter)");
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QStringList() << letter;
    QTest::newRow("en_CA") << QByteArray("en_CA.UTF-8") << QStringList() << letter;
    QTest::newRow("en_GB: imperial, A4") << QByteArray("en_GB.UTF-8") << QStringList() << a4;
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << QStringList() << a4;
    QTest::newRow("C") << QByteArray("C") << QStringList() << a4;
    QTest::newRow("en_US, --paper A4")
        << QByteArray("en_US.UTF-8") << QStringList{"--paper", "A4"} << a4;
    // In small letters, where the program's own message writes Letter: the case of the name does
    // not matter.
    QTest::newRow("de_DE, --paper letter")
        << QByteArray("de_DE.UTF-8") << QStringList{"--paper", "letter"} << letter;
}

void TestReportCommand::paperFollowsTheLocaleOrIsAsAsked()
{
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, extra);
    QFETCH(QString, paper);
    // Noted apart from the value, since qgetenv() alone does not clearly tell an unset variable
    // from an empty one. LC_ALL is the one to set because it overrides LANG and the other LC_
    // variables.
    const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray before = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    const ProgramRun result =
        run(QStringList{"--open-capture", m_capture, "--report", pdf} + extra);
    // Put back before the first check: a failed QCOMPARE returns at once and would leave this
    // locale to the tests that follow.
    if (wasSet)
        qputenv("LC_ALL", before);
    else
        qunsetenv("LC_ALL");
    QCOMPARE(result.exitCode, 0);
    const QString info = popplerOutput("pdfinfo", {pdf});
    // The paper's text has parentheses, which would form a group if not escaped; the \s+ allows
    // for the padding pdfinfo puts after its labels.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+") +
                                              QRegularExpression::escape(paper))),
             qPrintable(info));
}

void TestReportCommand::captureAloneIsReported()
{
    // As "Open with" and a file dropped on the program give it: the capture alone.
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    const ProgramRun result = run(QStringList{m_capture, "--report", pdf});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(pdfLines(pdf).contains(QStringLiteral("Capture small.bin")), qPrintable(result.err));
}

void TestReportCommand::captureAsTheReference()
{
    // The same run as its own reference: every bin at its mean, none thick enough to judge.
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    const ProgramRun result =
        run(QStringList{"--open-capture", m_capture, "--report", pdf, "--reference", m_capture});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = pdfLines(pdf);
    const QString all = lines.join(u'\n');
    QVERIFY2(lines.contains(QStringLiteral("2 bins measured, 5 frames; 2 of 2 within ±1° of the "
                                           "reference")),
             qPrintable(all));
    // The date of the run follows these words, so only the fixed beginning is looked for, and in
    // the joined text.
    QVERIFY2(all.contains(QStringLiteral("Reference small.bin, run of ")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Measured ")), qPrintable(all));
    // The bins hold 3 and 2 frames, both short of 10, so no verdict is given even though every bin
    // agrees.
    QVERIFY2(
        lines.contains(QStringLiteral("No verdict: no bin with 10 frames where the reference is")),
        qPrintable(all));
}

QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
