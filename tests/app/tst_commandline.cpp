// The program's command line, run as the user runs it: --help and --version answer without a
// display, a wrong option is refused, and --port opens the named device.
#include "tests/common/ProgramRun.h"
#include "tools/common/PseudoTerminal.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

namespace {

// Runs the program with these arguments and hands back its exit code and both output texts for the
// tests to compare.
ProgramRun run(const QStringList& arguments)
{
    return runProgram(QStringLiteral(PROGRAM_PATH), arguments);
}

// Starts the program offscreen with --port on the pseudo-terminal and no scan for other ports.
void startOnPty(QProcess& program, const PseudoTerminal& pty)
{
    // The offscreen platform lets the window start on a machine without a display.
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // start() returns at once, so the caller has to wait for the process before relying on it, and
    // pty must outlive the program that opens its path.
    program.start(QStringLiteral(PROGRAM_PATH),
                  {QStringLiteral("--no-scan"), QStringLiteral("--port"),
                   QString::fromStdString(pty.slavePath())});
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot's _data companion
// first, once, to fill the rows it is run with.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version();
    void help();
    void unknownOptionIsRefused();
    void qtOptionsAreAccepted_data();
    void qtOptionsAreAccepted();
    void windowStartsWithQtOptions();
    void portOpensTheNamedDevice();
    void fileSizeLimitDoesNotEndTheProgram();
};

void TestCommandLine::version()
{
    const ProgramRun result = run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), QStringLiteral("Torvidane 1.0"));
}

void TestCommandLine::help()
{
    const ProgramRun result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QLatin1String("--port <device>")));
    QVERIFY(result.out.contains(QLatin1String("--open-capture <file>")));
    QVERIFY(result.out.contains(QLatin1String("--reference <file>")));
    QVERIFY(result.out.contains(QLatin1String("--bench-view")));
    QVERIFY(result.out.contains(QLatin1String("--paper <paper>")));
    // The closing bracket is part of the match, so the example device has to end a bracketed
    // remark in the help text.
    QVERIFY(result.out.contains(QLatin1String("/dev/ttyUSB0)")));
    QVERIFY(result.out.contains(QLatin1String("[capture]")));
    QVERIFY(result.out.contains(QLatin1String("--version")));
}

void TestCommandLine::unknownOptionIsRefused()
{
    const ProgramRun result = run({QStringLiteral("--baud"), QStringLiteral("9600")});
    // Any positive exit code will do; the message on the error output must still name the option.
    QVERIFY(result.exitCode > 0);
    QVERIFY(result.err.contains(QLatin1String("baud")));
}

void TestCommandLine::qtOptionsAreAccepted_data()
{
    // The rows cover one and two dashes, a value after a space or after "=", a flag without a
    // value, and a value containing a space, which travels as a single argument.
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-style Fusion") << QStringList{"-style", "Fusion"};
    QTest::newRow("-style=Fusion") << QStringList{"-style=Fusion"};
    QTest::newRow("--style Fusion") << QStringList{"--style", "Fusion"};
    QTest::newRow("-reverse, -platform") << QStringList{"-reverse", "-platform", "offscreen"};
    QTest::newRow("-qwindowtitle") << QStringList{"-qwindowtitle", "Bench 2"};
}

void TestCommandLine::qtOptionsAreAccepted()
{
    QFETCH(QStringList, options);
    // Appending --version makes the program print and exit, so each row tests the parsing alone.
    // The name and value must both be consumed for the version line to appear as usual.
    const ProgramRun result = run(options << QStringLiteral("--version"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), QStringLiteral("Torvidane 1.0"));
    // Even a warning about the option fails the row, not only a refusal.
    QCOMPARE(result.err, QString());
}

void TestCommandLine::windowStartsWithQtOptions()
{
    // Qt takes its own options as the window starts; the program's still count beside them.
    PseudoTerminal pty;
    QProcess program;
    // The platform is left out of the environment here, unlike in startOnPty, so the start depends
    // on the -platform argument being honoured.
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(PROGRAM_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--no-scan"),
                   QStringLiteral("--port"), QString::fromStdString(pty.slavePath())});
    QVERIFY(program.waitForStarted());
    // A listener on the pseudo-terminal shows that --port was still obeyed after the Qt options.
    QTRY_VERIFY_WITH_TIMEOUT(pty.hasListener(), 10000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // terminate() sends SIGTERM on Unix, so an exit code of 0 means the program ended in an
    // orderly way.
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!program.readAllStandardError().contains("Unknown option"), "refused");
}

void TestCommandLine::portOpensTheNamedDevice()
{
    PseudoTerminal pty;
    QProcess program;
    startOnPty(program, pty);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(pty.hasListener(), 10000);
    // The program must still be running once it has opened the device, not have opened it and
    // quit.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    // Once the program is gone nothing may hold the device; the check polls because the release
    // may be seen a little later.
    QTRY_VERIFY_WITH_TIMEOUT(!pty.hasListener(), 30000);
}

void TestCommandLine::fileSizeLimitDoesNotEndTheProgram()
{
    // Under a file-size limit (ulimit -f), an export past it must fail as a write, not end the
    // program with SIGXFSZ: the running program ignores the signal.
    PseudoTerminal pty;
    QProcess program;
    // The modifier runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed; the limit set there carries over into the program.
    program.setChildProcessModifier([] {
        // Soft and hard limit are both 1024 bytes, so the program cannot raise its soft limit
        // above that.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across exec, so without this reset a parent ignoring
        // SIGXFSZ would satisfy the mask check below by itself.
        std::signal(SIGXFSZ, SIG_DFL);  // whatever this test inherited, the program decides
    });
    startOnPty(program, pty);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(pty.hasListener(), 10000);

    // Linux lists a process's ignored signals here as a hexadecimal mask. It is read only after
    // the port is open, when the program's startup has got far enough to have set its signals.
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QByteArray ignored;
    // The label "SigIgn:" is 7 characters long; trimming drops the tab after it.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            ignored = line.mid(7).trimmed();
    bool ok = false;
    const qulonglong mask = ignored.toULongLong(&ok, 16);
    // If no such line was found the text is empty, the conversion fails and the test stops here.
    QVERIFY2(ok, ignored.constData());
    // Signal n is bit n - 1 of the mask: where SIGXFSZ is 25, that is bit 24, or 0x1000000.
    QVERIFY2(mask & (1ULL << (SIGXFSZ - 1)), ignored.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(5000));
}

// The test itself needs no GUI application, only the core event handling behind QProcess and the
// polling macros, so it runs without a display too.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
