// Opening the files the program reads and records into only when they are regular files, and
// without ever waiting in the open: a FIFO without a writer, a terminal or a device named as a
// capture, a reference or the settings would otherwise hold the window in open() or in an
// endless read.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

// Why the existing file at path is not one the program can read or write as a file ("It is a
// FIFO (named pipe), not a file."); empty when it is a regular file or does not exist.
QString notRegularReason(const QString& path);

// Opens path into file with mode (ReadOnly, or WriteOnly/ReadWrite with Truncate to create or
// replace it). The open never waits for a writer or a device, and what is not a regular file is
// refused. Empty on success; otherwise the reason, the system's or notRegularReason's, and file
// stays closed.
QString openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode);
