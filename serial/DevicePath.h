// Where a port name leads on this system, and whether the port can be opened now: what the
// port, the discovery, the watcher and the diagnosis all ask, without the port itself.
#pragma once

#include <QString>

// The device path the system opens for a port name: "\\.\COM3" on Windows; elsewhere the
// name itself when it is a path, else "/dev/" followed by it.
QString devicePath(const QString& name);
// Whether two port names lead to one device: the same path, or (where devices are files) a
// link and its target, such as /dev/serial/by-id/usb-FTDI_...-port0 and /dev/ttyUSB0.
bool sameDevice(const QString& a, const QString& b);
// Both rules, whatever this system is, so each can be checked anywhere.
QString windowsDevicePath(const QString& name);
QString unixDevicePath(const QString& name);

// Why an open failed, in the terms the system gives.
enum class OpenError {
    None,      // it opened
    NotFound,  // no such device (ERROR_FILE_NOT_FOUND, ENOENT)
    Refused,   // access refused: held by another program, or not the user's to open
    Other,     // anything else
};

struct OpenAttempt {
    OpenError error = OpenError::None;
    QString systemText;  // the system's own words for a failure; empty when it opened
};

// Opens the named port exactly as OpenPort opens it (exclusively, read and write) and closes it
// again at once. Nothing is configured, read or written.
OpenAttempt tryOpen(const QString& name);

// Whether the port can be used now: tryOpen succeeds.
bool probeOpen(const QString& name);
