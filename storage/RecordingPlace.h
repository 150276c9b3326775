// Whether a recording's file is still where it was started, seen from the writer while it
// writes: a file removed (alone or with its folder) goes on taking bytes that vanish with it when
// it is closed, so the writer looks after every block and while idle, and keeps what it can.
#pragma once

#include <QFile>
#include <QString>

// Empty while path still names the open file. Otherwise the message for the user, once what
// could be kept is kept: the bytes of a removed file are copied from the open file into a new
// file beside where it was (its folder, or the nearest folder above it that is left); a file
// whose folder was moved or renamed stays where it went, which the message names where the
// system tells it. Called on the writer thread; file must be open for reading as well.
QString lostRecordingPlace(QFile& file, const QString& path);
