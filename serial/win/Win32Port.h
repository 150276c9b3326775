// The Win32 serial calls the Windows port is made of: the exclusive open of "\\.\COMn", the
// sensor box's line settings in the device control block, the read time-outs, and the
// system's words for a failure.
#pragma once

#include "serial/LineSettings.h"

#include <QString>

#include <windows.h>

// Read time-outs: a read returns once the line has been quiet for ReadQuietMs after a byte (a
// frame's bytes come back to back, so a read holds whole frames), or after ReadWaitMs with
// nothing, so the reader looks at its stop request that often.
constexpr DWORD ReadQuietMs = 5;
constexpr DWORD ReadWaitMs = 100;

// Opens the device path for reading and writing, shared with nobody; INVALID_HANDLE_VALUE and
// the system's error code when it cannot.
HANDLE openPortExclusive(const QString& devicePath, DWORD& error);

// Applies the sensor box's line settings (9600 8N1, event character CR, binary, no flow
// control, DTR and RTS off) and the read time-outs. False when the driver refuses them.
bool configurePort(HANDLE port);

// The line settings the driver reports now.
LineSettings readBackSettings(HANDLE port);

// The system's message for an error code, without the trailing line end.
QString systemErrorText(DWORD error);
