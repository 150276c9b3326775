// The sensor box's line settings, in the one place both the port and its tests read them. Plain
// values, so every platform's port maps them onto its own serial API.
#pragma once

#include <cstdint>

enum class Parity { None, Even, Odd, Space, Mark };
enum class StopBits { One, OneAndHalf, Two };
enum class FlowControl { None, Hardware, Software };

struct LineSettings {
    std::int32_t baudRate = 0;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flowControl = FlowControl::None;
    bool dataTerminalReady = true;
    bool requestToSend = true;

    bool operator==(const LineSettings&) const = default;
};

// The character that ends every frame; the port reports its arrival as an event.
constexpr char EventCharacter = 13;

// 9600 baud, 8N1, no flow control, DTR and RTS held off: the box only talks, and must not see
// a modem line move.
constexpr LineSettings SensorLineSettings{
    .baudRate = 9600,
    .dataBits = 8,
    .parity = Parity::None,
    .stopBits = StopBits::One,
    .flowControl = FlowControl::None,
    .dataTerminalReady = false,
    .requestToSend = false,
};
