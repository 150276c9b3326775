// When each batch of a recorded run came from the port: one fixed-size record per batch, kept
// beside the capture so that the capture stays the raw bytes, and read back defensively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A batch: where its bytes start in the capture, how many there are, and when the reader got
// them (milliseconds from the run's start).
struct ArrivalRecord {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t ms = 0;
};

// On disk: offset (8 bytes), length (4), ms (4), little-endian.
constexpr std::size_t ArrivalRecordSize = 16;

// Appends record's bytes to out.
void appendArrivalRecord(std::vector<std::uint8_t>& out, const ArrivalRecord& record);

class ArrivalIndex {
public:
    ArrivalIndex() = default;
    // The records at the start of bytes that make sense: the first at offset 0, each one
    // beginning where the one before it ended, none empty, none earlier than the one before
    // it, and none past captureBytes. What follows the first that does not (a cut, a garbled
    // or a foreign file) is left out.
    ArrivalIndex(std::span<const std::uint8_t> bytes, std::uint64_t captureBytes);

    bool empty() const { return m_records.empty(); }
    std::size_t size() const { return m_records.size(); }
    // The bytes the records cover, from the capture's start.
    std::uint64_t covered() const;

    // Seconds from the run's start at which the byte at offset arrived; past what the records
    // cover, the last one's time and the line's pace from there. Not for an empty index.
    double secondsOfByte(std::uint64_t offset) const;

private:
    std::vector<ArrivalRecord> m_records;
};

// The time of a frame whose CR is the byte at crOffset: the arrival of the batch holding it;
// without an index, the line's pace from the frames and skipped bytes before it.
double frameSeconds(const ArrivalIndex& index, std::uint64_t crOffset, std::uint64_t framesBefore,
                    std::uint64_t bytesSkipped);
