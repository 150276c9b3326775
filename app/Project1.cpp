// The program module: reads the command line, prepares the application, applies the visual
// style, creates the windows and runs the message loop until the main window closes.
#include "core/ProcessState.h"
#include "serial/PortDiagnosis.h"
#include "serial/PortDiscovery.h"
#include "storage/DataFolders.h"
#include "storage/SettingsStore.h"
#include "storage/SystemPath.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/look/FontWarmUp.h"
#include "ui/report/CaptureReport.h"
#include "ui/report/ReportPaper.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include <csignal>

#ifdef Q_OS_WIN
#include "app/WinConsole.h"
#include "app/WinEnd.h"
#include "serial/PortUnit.h"
#include "ui/commands/RunHistoryControl.h"
#endif
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Reads the options without any application object, and answers --help, --version and a
// malformed command line on a bare core application, so that they answer also where no
// display can be opened; exits for those.
struct CommandLine {
    QString port;
    QStringList ports;  // every --port given, for --list-ports
    bool scan = true;
    bool listPorts = false;
    QString capture;
    QString reference;
    QString report;     // --report: the PDF to write, no window
    QString sensorPos;  // --sensor-pos, as given
    QString paper;      // --paper, as given
    bool benchView = false;
    QString problem;  // a command line that cannot be followed, and why
};

// The example in --help's text for --port: a name as the system gives its serial ports.
#ifdef Q_OS_WIN
constexpr const char* ExamplePort = "COM3";
#else
constexpr const char* ExamplePort = "/dev/ttyUSB0";
#endif

// Qt's own options (-style Fusion, -platform offscreen, -reverse, ...), which the application
// object takes out of the command line as it is made: accepted as every Qt program accepts
// them, with one dash or two and the value after a space or an "=".
constexpr const char* QtValueOptions[] = {"platform",      "platformpluginpath",
                                          "platformtheme", "plugin",
                                          "qmljsdebugger", "qwindowgeometry",
                                          "qwindowicon",   "qwindowtitle",
                                          "session",       "style",
                                          "stylesheet",    "display",
                                          "geometry",      "title",
                                          "name",          "visual"};
constexpr const char* QtFlagOptions[] = {"reverse", "nograb",      "dograb",
                                         "sync",    "widgetcount", "testability"};

QStringList withoutQtOptions(int argc, char** argv)
{
#ifdef Q_OS_WIN
    const QStringList wide = wideArguments(argc);
#endif
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // File names are taken as the system gives them, bytes that are not UTF-8 included.
#ifdef Q_OS_WIN
        const QString given = wide.isEmpty() ? QString::fromLocal8Bit(argv[i]) : wide[i];
#else
        const QString given = QString::fromLocal8Bit(argv[i]);
#endif
        const QString argument = pathFromArgument(argv[i], given);
        if (i == 0 || !argument.startsWith(u'-') || argument == QLatin1String("--")) {
            arguments << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        const bool valueGiven = equals >= 0;
        if (valueGiven)
            name.truncate(equals);
        const auto named = [&name](const char* option) { return name == QLatin1String(option); };
        if (std::any_of(std::begin(QtValueOptions), std::end(QtValueOptions), named)) {
            if (!valueGiven)
                ++i;  // its value
            continue;
        }
        if (!valueGiven && std::any_of(std::begin(QtFlagOptions), std::end(QtFlagOptions), named))
            continue;
        arguments << argument;
    }
    return arguments;
}

CommandLine parseCommandLine(int& argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Traces ignition advance against engine speed from a sensor box on a "
                       "serial port."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Lists the serial device <device> (such as %1) first and opens it when "
                       "the window is first shown, whatever port was saved. With --list-ports "
                       "it may be given more than once: each device is checked.")
            .arg(QLatin1String(ExamplePort)),
        QStringLiteral("device"));
    parser.addOption(port);
    const QCommandLineOption noScan(
        QStringLiteral("no-scan"),
        QStringLiteral("Leaves the system's serial ports alone: only the --port device is "
                       "listed."));
    parser.addOption(noScan);
    const QCommandLineOption listPorts(
        QStringLiteral("list-ports"),
        QStringLiteral("Prints every serial port, one a line, with whether it opens and, if not, "
                       "why and what to do; shows no window. Exit status 0 when at least one "
                       "port opens, else 1."));
    parser.addOption(listPorts);
    const QCommandLineOption openCapture(
        QStringLiteral("open-capture"),
        QStringLiteral("Opens the raw capture <file> (as recorded by File > Record raw stream...) "
                       "when the window is first shown, instead of opening a port."),
        QStringLiteral("file"));
    parser.addOption(openCapture);
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("Loads <file>, a text (*.txt) or XML (*.vantorell) export, as the "
                       "reference curve at start, in place of the one saved."),
        QStringLiteral("file"));
    parser.addOption(reference);
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("With --open-capture: writes the capture's report to <file> (\".pdf\" is "
                       "forced onto its name) and exits, showing no window. Exit status 0 when "
                       "written, else 1 with the reason on standard error."),
        QStringLiteral("file"));
    parser.addOption(report);
    const QCommandLineOption sensorPos(
        QStringLiteral("sensor-pos"),
        QStringLiteral("With --report: decodes the capture at sensor position <degrees> (0 to "
                       "100) instead of the one saved."),
        QStringLiteral("degrees"));
    parser.addOption(sensorPos);
    const QCommandLineOption paper(
        QStringLiteral("paper"),
        QStringLiteral("With --report: lays the report out on <paper>, A4 or Letter, instead of "
                       "the paper of the user's regional settings."),
        QStringLiteral("paper"));
    parser.addOption(paper);
    const QCommandLineOption benchView(
        QStringLiteral("bench-view"),
        QStringLiteral("Opens the bench view (View > Bench view) when the window is first "
                       "shown: big live figures, the link lamp and the curve, for reading from "
                       "a distance."));
    parser.addOption(benchView);
    // "Open with", a file dropped on the program's icon and a double-click on a capture give
    // the file alone.
    parser.addPositionalArgument(QStringLiteral("capture"),
                                 QStringLiteral("A raw capture to open, as with --open-capture."),
                                 QStringLiteral("[capture]"));
    const QStringList arguments = withoutQtOptions(argc, argv);
    // A start that only opens the window is read as it is: making and ending an application
    // object just to read it cost half a millisecond of every start.
    const bool parsed = parser.parse(arguments);
    if (!parsed || parser.isSet(help) || parser.isSet(version) ||
        parser.optionNames().contains(QLatin1String("help-all"))) {
        const QCoreApplication options(argc, argv);
#ifdef Q_OS_WIN
        answerOnConsole(parser, parsed, help, version);
#endif
        parser.process(arguments);
    }
    CommandLine commandLine{parser.value(port),
                            parser.values(port),
                            !parser.isSet(noScan),
                            parser.isSet(listPorts),
                            parser.value(openCapture),
                            parser.value(reference),
                            parser.value(report),
                            parser.value(sensorPos),
                            parser.value(paper),
                            parser.isSet(benchView),
                            {}};
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        commandLine.problem =
            QStringLiteral("one capture at a time: %1 files were given.").arg(files.size());
    else if (!files.isEmpty() && parser.isSet(openCapture))
        commandLine.problem =
            QStringLiteral("a capture is given both alone and with --open-capture.");
    else if (!files.isEmpty())
        commandLine.capture = files.front();
    return commandLine;
}

// --list-ports: opens each port once and closes it; no window, no settings.
int listPorts(int& argc, char** argv, const CommandLine& commandLine)
{
    const QCoreApplication core(argc, argv);
    const QList<PortDiagnosis> ports =
        diagnosePorts(commandLine.scan ? systemPortCandidates() : QStringList(), commandLine.ports);
    for (const PortDiagnosis& port : ports)
        std::printf("%s\n", qUtf8Printable(diagnosisLine(port)));
    if (ports.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(noPortsText()));
    const bool anyOpens = std::any_of(ports.begin(), ports.end(), [](const PortDiagnosis& p) {
        return p.verdict == PortVerdict::Opens;
    });
    return std::fflush(stdout) == 0 && anyOpens ? 0 : 1;
}

// Qt's own messages while a report is written: as Qt would show them, and a fatal one (such as
// no platform plugin) on standard error, ending the program with status 1 at once instead of
// Qt's abort, after which Windows may show a box of its own and wait for a click.
QtMessageHandler qtMessages = nullptr;

void reportMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, message);
        return;
    }
    std::fprintf(stderr, "torvidane: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
    std::_Exit(1);
}

// --report: the capture's report, written without a window; a message on standard error and
// exit status 1 when it cannot be.
int writeReport(int& argc, char** argv, const CommandLine& commandLine)
{
    const auto refuse = [](const QString& message) {
        std::fprintf(stderr, "torvidane: %s\n", qUtf8Printable(message));
        return 1;
    };
    if (commandLine.capture.isEmpty())
        return refuse(QStringLiteral("--report needs --open-capture FILE: the capture to report."));
    CaptureReportRequest request{commandLine.capture,   commandLine.report, std::nullopt,
                                 commandLine.reference, std::nullopt,       std::nullopt};
    if (!commandLine.sensorPos.isEmpty()) {
        bool ok = false;
        const int position = commandLine.sensorPos.toInt(&ok);
        if (!ok || position < 0 || position > 100)
            return refuse(QStringLiteral("--sensor-pos '%1' is not a whole number of degrees "
                                         "from 0 to 100.")
                              .arg(commandLine.sensorPos));
        request.sensorPos = position;
    }
    if (!commandLine.paper.isEmpty()) {
        request.paper = reportPaperNamed(commandLine.paper);
        if (!request.paper)
            return refuse(
                QStringLiteral("--paper '%1' is neither A4 nor Letter.").arg(commandLine.paper));
    }
    // Pages need fonts, not a screen: the report is drawn the same with or without a display.
    // On Windows the fonts come with the windows platform (the offscreen one has none there,
    // every letter a black box), which opens no window unless asked to; its messages are to
    // reach standard error as on Linux, not the debugger's output.
#ifdef Q_OS_WIN
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    qtMessages = qInstallMessageHandler(reportMessage);
    const QApplication application(argc, argv);
    prepareApplication();
    try {
        const CaptureReportResult result = writeCaptureReport(request, SettingsStore());
        for (const QString& warning : result.warnings)
            std::fprintf(stderr, "torvidane: %s\n", qUtf8Printable(warning));
    } catch (const std::exception& error) {
        return refuse(QString::fromStdString(error.what()));
    }
    return 0;
}

// The runs an earlier version kept in the roaming profile (Windows) go to the local data folder,
// once: the roaming folder is gone afterwards. A run that cannot move stays, and is named.
void moveOldRuns()
{
    const DataFolders folders = dataFolders();
    const QString old = oldRunsFolder();
    if (!folders.settingsFile.isEmpty() || old.isEmpty())
        return;
    for (const QString& failure : moveRuns(old, folders.runsFolder))
        std::fprintf(stderr, "torvidane: an earlier run stays where it was: %s\n",
                     qUtf8Printable(failure));
}

#ifdef Q_OS_UNIX
// How long the program has to end once asked, before it ends without its clean-up: only a
// system call that never returns (a file on a server that has gone) could hold it that long.
constexpr unsigned EndGraceSeconds = 5;
constexpr int EndForcedStatus = 128 + SIGTERM;

// Written by the signal handler (any thread), read by the UI thread's notifier.
int terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    EndRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[0], &byte, 1);
    ::alarm(EndGraceSeconds);
}

void onGraceOver(int)
{
    ::_exit(EndForcedStatus);
}

// Every event loop running ends: the main one and that of any box, dialog or pause inside it,
// and one started later returns at once. What waited on a box goes on as after Cancel, with
// EndRequested telling long work to stop.
void endOnRequest()
{
    char bytes[16];
    while (::read(terminationPipe[1], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::exit(0);
}

// Asked to end (kill, logout, Ctrl+C), the program leaves its message loop and its windows are
// destroyed as at any end, so the port is closed and its lock file removed instead of left
// behind for the next user of the device name. Settings are not saved: nobody closed the window.
void quitOnTermination(QCoreApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, endOnRequest);
    struct sigaction grace {};
    grace.sa_handler = onGraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGALRM, &grace, nullptr);
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Ctrl+C in the terminal it was started from ends it as cleanly as a kill does.
    sigaction(SIGINT, &action, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    attachParentConsole();
#endif
#ifdef SIGXFSZ
    // Past the file-size limit the system would end the program (the table lost) instead of
    // failing the write; ignored, the write fails and the export reports it in its error box.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const CommandLine commandLine = parseCommandLine(argc, argv);
    if (!commandLine.problem.isEmpty()) {
        std::fprintf(stderr, "torvidane: %s\n", qUtf8Printable(commandLine.problem));
        return 1;
    }
    if (commandLine.listPorts)
        return listPorts(argc, argv, commandLine);
    if (!commandLine.report.isEmpty())
        return writeReport(argc, argv, commandLine);
    if (!commandLine.sensorPos.isEmpty() || !commandLine.paper.isEmpty()) {
        std::fprintf(stderr, "torvidane: --%s is given with --report only.\n",
                     commandLine.sensorPos.isEmpty() ? "paper" : "sensor-pos");
        return 1;
    }

    // The fonts are read beside the start, from before the display is opened until the windows
    // have been made.
    std::optional<FontWarmUp> fonts(std::in_place);
    QApplication application(argc, argv);
#ifdef Q_OS_UNIX
    quitOnTermination(application);
#endif
#ifdef Q_OS_WIN
    quitOnWindowsEnd(application, [] {
        if (!Form1)
            return;
        Form1->port().ClosePort();
        Form1->runs().finish();
    });
#endif
    prepareApplicationForStart();
    fonts->applicationReady();
    moveOldRuns();
    TrySetStyle(QString::fromLatin1(StyleName));
    createFormsForStart();
    fonts.reset();
    Form1->setAtFirstShow(setProgramIcon);
    Form1->setStartPort(commandLine.port);
    Form1->setStartCapture(commandLine.capture);
    Form1->setStartReference(commandLine.reference);
    Form1->setStartBenchView(commandLine.benchView);
    if (commandLine.scan)
        Form1->setPortCandidates(systemPortCandidates);
    Form1->show();
    // The first show runs the connection workflow, whose boxes have their own loops: an end
    // asked for in one of them ends the program here, since exec() would start afresh.
    const int result = EndRequested.load() ? 0 : application.exec();
    destroyForms();
#ifdef Q_OS_WIN
    windowsEndDone();
#endif
    return result;
}
