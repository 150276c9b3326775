// Which serial ports the program offers: the system's candidates, kept when they open, in the
// order the port list shows them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

using PortOpener = std::function<bool(const QString&)>;

// On Windows COM1 to COM255; elsewhere the serial ports the system lists, by name.
QStringList systemPortCandidates();

// "ttyS2" before "ttyS10": runs of digits compare by value, the rest case-insensitively; names
// equal in that sense keep a fixed order. A strict weak order (total, in fact) on any text.
bool naturalLess(const QString& a, const QString& b);

// The candidates that open, in natural order without repeats. Each is opened and closed again
// at once; by default exactly as OpenPort opens it.
QStringList probePorts(const QStringList& candidates, const PortOpener& canOpen = {});
