/*
 * Turns arrival records into bytes and back, and tells when a given byte of a capture came in. The
 * constructor keeps the leading run of records that join without a gap, and the lookups lean on
 * that: sorted offsets starting at 0 let a binary search find the batch. Without records, the time
 * is worked out from the line's pace instead.
 */
#include "core/ArrivalIndex.h"

#include "core/FramesCsv.h"
#include "core/SensorFrame.h"

#include <algorithm>
#include <iterator>

namespace {

template <typename T>
T readLittle(std::span<const std::uint8_t> bytes)
{
    T value = 0;
    // Runs from the highest byte down, so the bytes 34 12 give 0x1234 on any host.
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T>
void appendLittle(std::vector<std::uint8_t>& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void appendArrivalRecord(std::vector<std::uint8_t>& out, const ArrivalRecord& record)
{
    appendLittle(out, record.offset);
    appendLittle(out, record.length);
    appendLittle(out, record.ms);
}

ArrivalIndex::ArrivalIndex(std::span<const std::uint8_t> bytes, std::uint64_t captureBytes)
{
    std::uint64_t next = 0;
    std::uint32_t lastMs = 0;
    // A last record cut short of 16 bytes is never read.
    for (std::size_t at = 0; at + ArrivalRecordSize <= bytes.size(); at += ArrivalRecordSize) {
        const auto record = bytes.subspan(at, ArrivalRecordSize);
        ArrivalRecord r;
        r.offset = readLittle<std::uint64_t>(record.subspan(0, 8));
        r.length = readLittle<std::uint32_t>(record.subspan(8, 4));
        r.ms = readLittle<std::uint32_t>(record.subspan(12, 4));
        // next never exceeds captureBytes here, so the subtraction cannot wrap; adding offset and
        // length instead could overflow on garbled values.
        if (r.offset != next || r.length == 0 || r.ms < lastMs || r.length > captureBytes - next)
            break;
        next += r.length;
        lastMs = r.ms;
        m_records.push_back(r);
    }
}

std::uint64_t ArrivalIndex::covered() const
{
    return m_records.empty() ? 0 : m_records.back().offset + m_records.back().length;
}

double ArrivalIndex::secondsOfByte(std::uint64_t offset) const
{
    const ArrivalRecord& last = m_records.back();
    // The + 1 puts the first uncovered byte one byte's time after the last batch, and the byte
    // numbered covered() + FrameSize - 1 a whole frame's time after it.
    if (offset >= covered())
        return last.ms / 1000.0 +
               static_cast<double>(offset - covered() + 1) * LineSecondsPerFrame / FrameSize;
    // The batch holding offset: the last one starting at or before it.
    const auto it = std::upper_bound(
        m_records.begin(), m_records.end(), offset,
        [](std::uint64_t value, const ArrivalRecord& r) { return value < r.offset; });
    // The first record starts at 0, so the search never returns begin(). With batches at 0, 22 and
    // 40, offset 22 finds 40 and steps back to 22.
    return std::prev(it)->ms / 1000.0;
}

double frameSeconds(const ArrivalIndex& index, std::uint64_t crOffset, std::uint64_t framesBefore,
                    std::uint64_t bytesSkipped)
{
    return index.empty() ? lineTimeOfFrame(framesBefore, bytesSkipped)
                         : index.secondsOfByte(crOffset);
}
