/*
 * Writes a frame as the 11 bytes from which parseFrame reads the same fields back.
 */
#include "core/SensorFrame.h"

namespace {

// Low byte first, as frameWord expects: 300 is written as 0x2c, 0x01.
void writeWord(std::span<std::uint8_t, FrameSize> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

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
