// The framer and DecodeFrame on arbitrary byte streams in arbitrary chunkings. On every input:
// every frame handed to the decoder has 11 bytes and lies within the hard limits; the bytes
// held stay within the framer's bound; the table holds nothing outside bins 10 to 250; and the
// frames, the counters and the table are the same however the stream was cut into feeds.
#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "core/FrameSync.h"
#include "fuzz/FuzzCheck.h"

#include <atomic>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

struct Run {
    std::vector<std::uint8_t> frames;  // every frame handed over, back to back
    std::vector<std::string> lines;
    LinkCounters counters;
    std::array<BinCells, TableBins> table{};
};

// Feeds the stream in pieces whose lengths `nextLength` chooses (0 included) and decodes
// every frame into a table of its own.
template <typename NextLength>
Run frameAndDecode(std::span<const std::uint8_t> stream, NextLength&& nextLength)
{
    Run run;
    AdvanceTable table;
    const std::atomic<std::uint8_t> sensorPos{12};
    std::atomic<std::int32_t> missedTicks{0};
    const DecodeTarget target{table, sensorPos, missedTicks,
                              [&run](std::string_view line) { run.lines.emplace_back(line); }};
    FrameSync sync;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t n = std::min(nextLength(), stream.size() - at);
        sync.feed(stream.subspan(at, n), [&](std::span<const std::uint8_t, FrameSize> frame) {
            FUZZ_CHECK(frame.size() == FrameSize, "a frame of %zu bytes", frame.size());
            FUZZ_CHECK(withinHardLimits(frame.data()), "a frame beyond the hard limits");
            run.frames.insert(run.frames.end(), frame.begin(), frame.end());
            DecodeFrame(target, frame);
        });
        FUZZ_CHECK(sync.held() <= FrameSync::HoldLimit, "%zu bytes held", sync.held());
        at += n;
    }
    run.counters = sync.counters();
    FUZZ_CHECK(run.counters.bytesReceived == stream.size(), "bytes received");
    FUZZ_CHECK(run.counters.framesDecoded * FrameSize == run.frames.size(), "frames counted");
    FUZZ_CHECK(run.counters.bytesReceived == FrameSize * run.counters.framesDecoded +
                                                 run.counters.bytesSkipped +
                                                 run.counters.bytesDropped + sync.held(),
               "bytes unaccounted for");
    for (int bin = 0; bin < TableBins; ++bin)
        if (bin < FirstFiledBin || bin > LastFiledBin)
            FUZZ_CHECK(!table.readBin(bin).filled(), "bin %d filled", bin);
    run.table = table.snapshot();
    return run;
}

bool sameRun(const Run& a, const Run& b)
{
    return a.frames == b.frames && a.lines == b.lines && a.counters == b.counters &&
           std::memcmp(a.table.data(), b.table.data(), sizeof(a.table)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes choose the chunking; the rest is the stream.
    std::uint32_t seed = 0;
    std::memcpy(&seed, data, 4);
    const std::span<const std::uint8_t> stream(data + 4, size - 4);

    const Run whole = frameAndDecode(stream, [&] { return stream.size(); });
    const Run bytes = frameAndDecode(stream, [] { return std::size_t(1); });
    std::mt19937 random(seed);
    const Run chunks = frameAndDecode(stream, [&] {
        // Mostly short reads, as a port delivers them, now and then a long one or none.
        const unsigned pick = random() % 16;
        return std::size_t(pick == 0 ? 0 : pick == 1 ? 300 + random() % 2000 : random() % 40);
    });
    FUZZ_CHECK(sameRun(whole, bytes), "fed whole and byte by byte differ");
    FUZZ_CHECK(sameRun(whole, chunks), "fed whole and in chunks (seed %u) differ", seed);
    return 0;
}
