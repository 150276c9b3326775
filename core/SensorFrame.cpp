#include "SensorFrame.h"

namespace {

std::uint16_t readWord(std::span<const std::uint8_t, FrameSize> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void writeWord(std::span<std::uint8_t, FrameSize> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

SensorFrame parseFrame(std::span<const std::uint8_t, FrameSize> bytes)
{
    SensorFrame frame;
    frame.LeftCount = readWord(bytes, 0);
    frame.RightCount = readWord(bytes, 2);
    frame.DelayCount = readWord(bytes, 4);
    frame.PeriodCount = readWord(bytes, 6);
    frame.VoltLow = bytes[8];
    frame.VoltHigh = bytes[9];
    return frame;
}

void encodeFrame(const SensorFrame& frame, std::span<std::uint8_t, FrameSize> bytes)
{
    writeWord(bytes, 0, frame.LeftCount);
    writeWord(bytes, 2, frame.RightCount);
    writeWord(bytes, 4, frame.DelayCount);
    writeWord(bytes, 6, frame.PeriodCount);
    bytes[8] = frame.VoltLow;
    bytes[9] = frame.VoltHigh;
    bytes[10] = FrameTerminator;
}
