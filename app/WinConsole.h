// A Windows GUI program starts without a console: what it prints goes nowhere, and Qt shows
// --help and --version in a message box unless a console window is attached. Attached to the
// console it was started from (or with its output redirected), it prints there instead.
#pragma once

#include <QStringList>

class QCommandLineOption;
class QCommandLineParser;

// Attaches to the parent's console, if it has one, and points stdout and stderr at it where
// they are not already redirected (to a file or a pipe, which stay as they are), and has the
// console show UTF-8, as the program writes it. True when standard output now leads somewhere.
bool attachParentConsole();

// For a command line asking for help or the version, or a malformed one, where standard output
// leads somewhere: prints what Qt would show in its box, and ends the program as Qt would.
// Returns for every other command line. `parsed` is the parser's parse() result.
void answerOnConsole(const QCommandLineParser& parser, bool parsed, const QCommandLineOption& help,
                     const QCommandLineOption& version);

// The command line's arguments as Windows keeps them, in UTF-16: main()'s argv holds them in the
// ANSI code page, which has no letter for most names ("Отчёт.bin" would reach the program as
// "?????.bin"). Empty when Windows does not split it into argc arguments as the C runtime did.
QStringList wideArguments(int argc);
