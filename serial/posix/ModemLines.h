// DTR and RTS of an open port, and what the port is left with at close. The kernel raises both
// lines at every open of a terminal device whose speed is not 0, before the program gets its
// descriptor, so the reader and the trial open set them as the sensor box needs at once after
// the open, both in one request; and the reader's close leaves them so.
#pragma once

#include "serial/LineSettings.h"

class QSerialPort;

// Sets DTR and RTS as `settings` asks, in one request to the driver per direction (off: one
// USB control request on an adapter, one register write on a UART). A device without modem
// lines (a pseudo-terminal) refuses the request; there is nothing to hold off on it, so that
// refusal is no error and the port's error state is left clear.
void setModemLines(QSerialPort& port, const LineSettings& settings);

// Closes the port leaving the line as it is now: the settings the port found at open are not
// put back. QSerialPort puts them back at close, and Qt 6 has no way to say otherwise; they may
// be another program's, with a handshake that hands RTS to the adapter, on a port that keeps
// its lines as they are at close (no hang-up on close).
void closeWithoutRestoring(QSerialPort& port);
