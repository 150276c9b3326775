// Why a serial port will or will not open, in words a user can act on: what --list-ports
// prints, one line per port.
#pragma once

#include "serial/DevicePath.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class PortVerdict {
    Opens,
    PermissionDenied,  // the user may not open the device
    Busy,              // another program holds it
    Absent,            // no such device
    NotSerial,         // something by that name, but not a terminal (a file, a folder)
    Failed,            // anything else the system reports
};

struct PortDiagnosis {
    QString name;    // as the port list shows it, or the path the user gave
    QString device;  // the path opened
    PortVerdict verdict = PortVerdict::Absent;
    QString systemText;               // the system's own words for a failure, empty when it opened
    QString group;                    // the group that owns the device, when the user is refused
    bool memberNotYetActive = false;  // the user is in that group, but this login predates it
    QString holder;  // who holds a busy port, where the system tells ("process 812 (minicom)")
    QString kind;    // what a path that is no serial device is ("a regular file")
};

// How a failed open reads, from the system's error and whether the user may read and write the
// device node at all (a lock held by another program also shows as a refusal; on Windows,
// where every user may open a COM port, a refusal is always another program's handle).
PortVerdict classifyOpenFailure(OpenError error, bool accessAllowed);

// Opens the port exactly as OpenPort opens it and closes it again at once.
PortDiagnosis diagnosePort(const QString& name);

// The system's candidates (those that are absent left out, since the system does not offer
// them) and every port named by the user (always listed), in natural order, each once.
QList<PortDiagnosis> diagnosePorts(const QStringList& systemCandidates, const QStringList& named);

// One line: the name, the verdict, and for a failure the reason and what to do.
QString diagnosisLine(const PortDiagnosis& diagnosis);

// Who holds the device open, from its lock file (as serial programs leave one in /run/lock) or
// else from the processes' open files that this user may see; empty when nobody can be named.
QString portHolder(const QString& device);

// What to say when the system offers no serial port at all.
QString noPortsText();
