// A capture's frames measured and filed into a table at one sensor position, without the
// table's lock per frame: how a capture is decoded, in the window and in torvidane-decode.
#pragma once

#include "core/AdvanceTable.h"
#include "core/Measurement.h"
#include "core/SensorFrame.h"

#include <cstdint>
#include <optional>
#include <span>

// A capture decoded at once, into a table that nothing else files into or clears meanwhile:
// each frame measured as DecodeFrame measures it, and the accepted ones filed in order into a
// copy of the table's content, without the lock; flush() makes that copy the table's content
// in one step. Filed right away, a frame's statistics are worked out while the next frames are
// found and measured; filed a batch at a time, each bin's running mean is a chain of divisions
// with nothing beside it. No watchdog is restarted: no tick waits on a file.
class CaptureDecoder {
public:
    CaptureDecoder(AdvanceTable& table, std::uint8_t sensorPos)
        : m_table(table), m_sensorPos(sensorPos), m_content(table.readAll())
    {
    }
    CaptureDecoder(const CaptureDecoder&) = delete;
    CaptureDecoder& operator=(const CaptureDecoder&) = delete;
    ~CaptureDecoder() { flush(); }

    // The frame's measurement when it is accepted (what its status line is made from). Its
    // filing reaches the table by the next flush() at the latest.
    std::optional<Measurement> add(std::span<const std::uint8_t, FrameSize> frame)
    {
        const auto m = measure(parseFrame(frame), m_sensorPos);
        if (m && isFiledBin(m->rpmBin))
            fileInto(m_content, {m->rpmBin, m->delayUs, m->advance, m->voltLow, m->voltHigh});
        return m;
    }
    // The table's content becomes what has been filed so far.
    void flush() { m_table.assign(m_content); }

private:
    AdvanceTable& m_table;
    const std::uint8_t m_sensorPos;
    TableReading m_content;
};
