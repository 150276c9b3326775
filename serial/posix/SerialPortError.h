// How QSerialPort's open errors read in the platform's own terms.
#pragma once

#include "serial/DevicePath.h"

#include <QSerialPort>

OpenError openErrorOf(QSerialPort::SerialPortError error);
