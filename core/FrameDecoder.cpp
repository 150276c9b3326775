#include "core/FrameDecoder.h"

#include "core/Measurement.h"
#include "core/StatusText.h"

void DecodeFrame(const DecodeTarget& target, std::span<const std::uint8_t, FrameSize> chunk)
{
    const auto measured = measure(parseFrame(chunk), target.sensorPos.load());
    if (!measured)
        return;
    const Measurement& m = *measured;
    // Written only when not 0 already: while frames stream the count is 0 between two ticks,
    // so most frames skip the locked write. A count that reads 0 is the same as a zeroing
    // just before a tick that then comes, which the watchdog allows; a count above 0 is
    // zeroed as always, so no tick's increment outlives the frame that follows it.
    if (target.missedTicks.load(std::memory_order_relaxed) != 0)
        target.missedTicks.store(0);
    if (isFiledBin(m.rpmBin))
        target.table.FileBin(m.rpmBin, m.delayUs, m.advance, m.voltLow, m.voltHigh);
    if (!target.statusSink && !target.frameSink)
        return;
    const StatusText line = formatStatusLine(m);
    if (target.statusSink)
        target.statusSink(line.view());
    if (target.frameSink)
        target.frameSink(line.view(), frameFigures(m));
}
