// A Windows GUI program starts without a console: what it prints goes nowhere, and Qt shows
// --help and --version in a message box unless a console window is attached. Attached to the
// console it was started from (or with its output redirected), it prints there instead.
#pragma once

class QCommandLineOption;
class QCommandLineParser;

// Attaches to the parent's console, if it has one, and points stdout and stderr at it where
// they are not already redirected (to a file or a pipe, which stay as they are). True when
// standard output now leads somewhere.
bool attachParentConsole();

// For a command line asking for help or the version, or a malformed one, where standard output
// leads somewhere: prints what Qt would show in its box, and ends the program as Qt would.
// Returns for every other command line. `parsed` is the parser's parse() result.
void answerOnConsole(const QCommandLineParser& parser, bool parsed, const QCommandLineOption& help,
                     const QCommandLineOption& version);
