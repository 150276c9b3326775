#include "app/WinConsole.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include <shellapi.h>

namespace {

bool redirected(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Set once at start, before any other thread exists.
bool outputLeadsSomewhere = false;
UINT consoleCodePage = 0;  // the console's own, given back at the end

void restoreCodePage()
{
    ::SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

bool attachParentConsole()
{
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    outputLeadsSomewhere = outRedirected;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return outputLeadsSomewhere;
    if (!outRedirected)
        std::freopen("CONOUT$", "w", stdout);
    if (!errRedirected)
        std::freopen("CONOUT$", "w", stderr);
    // The program writes UTF-8 (names such as "Müller.bin" whole, not in the ANSI code page's
    // 0xFC); the console shows it so until the program ends, then has its own code page back.
    consoleCodePage = ::GetConsoleOutputCP();
    if (consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreCodePage);
    outputLeadsSomewhere = true;
    return true;
}

void answerOnConsole(const QCommandLineParser& parser, bool parsed, const QCommandLineOption& help,
                     const QCommandLineOption& version)
{
    if (!outputLeadsSomewhere)
        return;  // nowhere to print: Qt's message box is the only way to answer
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(parser.errorText()));
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                    qUtf8Printable(QCoreApplication::applicationVersion()));
        std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
}

QStringList wideArguments(int argc)
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return {};
    QStringList list;
    if (count == argc) {
        for (int i = 0; i < count; ++i)
            list << QString::fromWCharArray(arguments[i]);
    }
    ::LocalFree(arguments);
    return list;
}
