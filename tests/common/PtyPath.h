// A pseudo-terminal's device path as a port name, the form the program is given it in.
#pragma once

#include "PseudoTerminal.h"

#include <QString>

inline QString pathOf(const PseudoTerminal& pty)
{
    return QString::fromStdString(pty.slavePath());
}
