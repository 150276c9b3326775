// The sensor box's line settings, in the one place both the port and its tests read them.
#pragma once

#include <QSerialPort>

struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    bool dataTerminalReady = true;
    bool requestToSend = true;

    bool operator==(const LineSettings&) const = default;
};

// 9600 baud, 8N1, no flow control, DTR and RTS held off: the box only talks, and must not see
// a modem line move.
constexpr LineSettings SensorLineSettings{
    .baudRate = 9600,
    .dataBits = QSerialPort::Data8,
    .parity = QSerialPort::NoParity,
    .stopBits = QSerialPort::OneStop,
    .flowControl = QSerialPort::NoFlowControl,
    .dataTerminalReady = false,
    .requestToSend = false,
};
