// The program module: reads the command line, prepares the application, applies the visual
// style, creates the windows and runs the message loop until the main window closes.
#include "PortDiscovery.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

namespace {

// Reads the options on a bare core application, so that --help and --version answer also
// where no display can be opened. Exits for --help, --version and a malformed command line.
struct CommandLine {
    QString port;
    QString capture;
    bool scan = true;
};

CommandLine parseCommandLine(int& argc, char** argv)
{
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Traces ignition advance against engine speed from a sensor box on a "
                       "serial port."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Lists the serial device <device> (such as /dev/ttyUSB0) first and opens "
                       "it when the window is first shown, whatever port was saved."),
        QStringLiteral("device"));
    parser.addOption(port);
    const QCommandLineOption noScan(
        QStringLiteral("no-scan"),
        QStringLiteral("Leaves the system's serial ports alone: only the --port device is "
                       "listed."));
    parser.addOption(noScan);
    const QCommandLineOption openCapture(
        QStringLiteral("open-capture"),
        QStringLiteral("Opens the raw capture <file> (as recorded by File > Record raw stream...) "
                       "when the window is first shown, instead of opening a port."),
        QStringLiteral("file"));
    parser.addOption(openCapture);
    parser.process(options);
    return {parser.value(port), parser.value(openCapture), !parser.isSet(noScan)};
}

}  // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(argc, argv);

    QApplication application(argc, argv);
    PrepareApplication();
    TrySetStyle(QString::fromLatin1(StyleName));
    CreateForms();
    Form1->setStartPort(commandLine.port);
    Form1->setStartCapture(commandLine.capture);
    if (commandLine.scan)
        Form1->setPortCandidates(SystemPortCandidates);
    Form1->show();
    const int result = application.exec();
    DestroyForms();
    return result;
}
