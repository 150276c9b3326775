// Speed of the byte path the reader runs per frame: finding the frames in the stream and
// decoding, filing and handing over each one; and of the decoder alone.
#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "core/FrameSync.h"
#include "core/SensorFrame.h"
#include "tests/common/StreamMaker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int StreamFrames = 10000;

using FrameArray = std::array<std::uint8_t, FrameSize>;

FrameArray randomFrame(std::mt19937& random)
{
    // Mostly speeds the table files (bins 10 to 250), now and then one outside them.
    std::uniform_int_distribution<int> period(1713, 41666);
    std::uniform_int_distribution<int> outside(1, 60000);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    SensorFrame frame;
    frame.PeriodCount =
        static_cast<std::uint16_t>(percent(random) < 3 ? outside(random) : period(random));
    frame.DelayCount = static_cast<std::uint16_t>(
        std::uniform_int_distribution<int>(0, frame.PeriodCount / 2)(random));
    frame.LeftCount = static_cast<std::uint16_t>(outside(random));
    frame.RightCount = static_cast<std::uint16_t>(outside(random));
    frame.VoltLow = static_cast<std::uint8_t>(byte(random));
    frame.VoltHigh = static_cast<std::uint8_t>(byte(random));
    FrameArray bytes{};
    encodeFrame(frame, bytes);
    return bytes;
}

// About StreamFrames frames as a recording holds them: some carry a 13 among their data bytes
// and split, and now and then a burst of line noise lies between two frames.
const std::vector<std::uint8_t>& recordedStream()
{
    static const std::vector<std::uint8_t> stream = [] {
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> noiseLength(1, 40);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<std::uint8_t> bytes;
        bytes.reserve(StreamFrames * (FrameSize + 1));
        for (int i = 0; i < StreamFrames; ++i) {
            if (percent(random) == 0) {
                for (int n = noiseLength(random); n > 0; --n)
                    bytes.push_back(static_cast<std::uint8_t>(byte(random)));
            }
            const FrameArray frame = randomFrame(random);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    }();
    return stream;
}

// The live hand-over keeps only the newest text; so does this sink.
struct LatestText {
    std::string text;
    StatusSink sink()
    {
        return [this](std::string_view line) { text.assign(line); };
    }
};

// A stream where 13s are everywhere: 13 V in every frame, and more 13s at random places.
const std::vector<std::uint8_t>& thirteenHeavyStream()
{
    static const std::vector<std::uint8_t> stream = [] {
        StreamSpec spec{CrKind::FixedOffset, 9};
        spec.frames = StreamFrames;
        spec.seed = 20240612;
        std::vector<std::uint8_t> bytes = makeStream(spec).bytes;
        std::mt19937 random(3);
        std::uniform_int_distribution<int> percent(0, 99);
        // One more 13 in about one frame of eight, in the counts' low bytes.
        for (std::size_t at = 0; at + FrameSize <= bytes.size(); at += FrameSize)
            if (percent(random) < 12)
                bytes[at + 2 * std::size_t(percent(random) % 4)] = FrameTerminator;
        return bytes;
    }();
    return stream;
}

// Argument 0: the stream (0 recorded, 1 13-heavy); argument 1: how many bytes reach the framer
// at a time (one frame per read live, large blocks in the offline decoder).
void BM_FrameAndDecode(benchmark::State& state)
{
    const std::vector<std::uint8_t>& stream =
        state.range(0) == 0 ? recordedStream() : thirteenHeavyStream();
    const auto piece = static_cast<std::size_t>(state.range(1));
    AdvanceTable table;
    const std::atomic<std::uint8_t> sensorPos{12};
    std::atomic<std::int32_t> missedTicks{0};
    LatestText latest;
    const DecodeTarget target{table, sensorPos, missedTicks, latest.sink()};
    FrameSync framer;
    const auto onFrame = [&target](std::span<const std::uint8_t, FrameSize> frame) {
        DecodeFrame(target, frame);
    };

    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t n = std::min(piece, stream.size() - at);
            framer.feed(std::span<const std::uint8_t>(stream.data() + at, n), onFrame);
        }
        benchmark::DoNotOptimize(latest.text.data());
    }
    const auto frames = static_cast<double>(framer.counters().framesDecoded);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["frames/pass"] = frames / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_FrameAndDecode)
    ->ArgNames({"stream", "piece"})
    ->Args({0, 11})
    ->Args({0, 65536})
    ->Args({1, 11})
    ->Args({1, 65536});

// The framer alone on the 13-heavy stream.
void BM_FrameOnly(benchmark::State& state)
{
    const std::vector<std::uint8_t>& stream = thirteenHeavyStream();
    FrameSync framer;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        framer.feed(stream,
                    [&sum](std::span<const std::uint8_t, FrameSize> frame) { sum += frame[6]; });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(framer.counters().framesDecoded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOnly);

void BM_DecodeFrame(benchmark::State& state)
{
    std::mt19937 random(7);
    std::vector<FrameArray> frames(StreamFrames);
    for (FrameArray& frame : frames)
        frame = randomFrame(random);
    AdvanceTable table;
    const std::atomic<std::uint8_t> sensorPos{12};
    std::atomic<std::int32_t> missedTicks{0};
    LatestText latest;
    const DecodeTarget target{table, sensorPos, missedTicks, latest.sink()};

    std::size_t next = 0;
    for (auto _ : state) {
        DecodeFrame(target, frames[next]);
        benchmark::DoNotOptimize(latest.text.data());
        if (++next == frames.size())
            next = 0;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrame);

// Filing alone: the four cells and the bin's statistics under the table's lock.
void BM_FileBin(benchmark::State& state)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> bin(FirstFiledBin, LastFiledBin);
    std::uniform_int_distribution<int> advance(-10, 45);
    std::vector<std::array<int, 3>> values(4096);
    for (auto& v : values)
        v = {bin(random), 200 + advance(random) * 7, advance(random)};
    AdvanceTable table;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& v = values[next];
        table.FileBin(v[0], v[1], v[2], 120, 14);
        next = (next + 1) & (values.size() - 1);
    }
    benchmark::DoNotOptimize(table.readBin(FirstFiledBin));
}
BENCHMARK(BM_FileBin);

}  // namespace

BENCHMARK_MAIN();
