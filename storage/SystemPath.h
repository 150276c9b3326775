// File names as the system gives them. Qt decodes a name's bytes as UTF-8 and puts U+FFFD in
// place of every byte that is not UTF-8, so such a file can be neither named back nor opened.
// Here a name travels in a QString that keeps its bytes: a byte that is not UTF-8 is held as
// the lone surrogate U+DC80 + (byte - 0x80), which no decoded text ever holds. The storage
// layer's own opens take the bytes back out (pathBytes); what the user sees goes through
// readablePath. On Windows names are UTF-16 already and every function here is the identity.
#pragma once

#include <QByteArray>
#include <QString>

// The name the bytes give, keeping any byte that is not UTF-8 (the raw bytes of a command-line
// argument or of a folder's entry).
QString pathFromBytes(const QByteArray& bytes);

// A command-line argument as given: on POSIX its bytes (argument), on Windows the text Qt made
// of it (qtArgument).
QString pathFromArgument(const char* argument, const QString& qtArgument);

// The bytes to hand the system for path: its UTF-8, with the kept bytes put back.
QByteArray pathBytes(const QString& path);

// Whether path holds a byte that is not UTF-8: Qt's own file classes cannot open it by name.
bool holdsRawBytes(const QString& path);

// path as messages, the title and the status line show it: a kept byte as "\xE9".
QString readablePath(const QString& path);

// The file name of path (its last part), as readablePath shows it.
QString readableFileName(const QString& path);

// path as Qt itself would have decoded its bytes (U+FFFD for what is not UTF-8), the form its
// file dialog is offered.
QString lossyPath(const QString& path);

// A file name as the settings keep it: as it is, or, when it holds bytes that are not UTF-8
// (which the settings file cannot hold), as a "file://" URL with its bytes percent-encoded.
QString storedPathText(const QString& path);
// The file name the stored text stands for; the inverse of storedPathText.
QString pathFromStoredText(const QString& text);

// A path as a file dialog returns it, each part that holds U+FFFD replaced by the one entry of
// its folder whose name Qt decodes to it. Throws UserError naming the file when the folder
// holds more than one such entry. A part that matches none stays as it is (a new file's name, or
// a name the open then reports as missing); a path without U+FFFD is returned as it is.
QString resolveLossyPath(const QString& path);
