/*
 * Decides once at start whether standard output reaches a file, pipe or console, and keeps the
 * answer in a flag. The later answer to a help, version or malformed command line reads that flag,
 * so attaching has to come first. With the flag false it prints nothing and returns to its caller.
 */
#include "app/WinConsole.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace {

bool redirected(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Set once at start, before any other thread exists.
bool outputLeadsSomewhere = false;

}  // namespace

bool attachParentConsole()
{
    // Asked before attaching, since a console handle gained by attaching would pass for a
    // redirection.
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    outputLeadsSomewhere = outRedirected;
    // Fails when the parent has no console; output sent to a file still counts then.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return outputLeadsSomewhere;
    if (!outRedirected)
        std::freopen("CONOUT$", "w", stdout);
    if (!errRedirected)
        std::freopen("CONOUT$", "w", stderr);
    outputLeadsSomewhere = true;
    return true;
}

void answerOnConsole(const QCommandLineParser& parser, bool parsed, const QCommandLineOption& help,
                     const QCommandLineOption& version)
{
    if (!outputLeadsSomewhere)
        return;  // nowhere to print: Qt's message box is the only way to answer
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        // Buffered text may fail only on flushing, such as on a full disk, so the flush decides
        // the exit status.
        std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
}
