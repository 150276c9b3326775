// Recording and replay: opening a one-hour capture (320 000 frames) into a table as File > Open
// capture... does, and what recording the raw stream at line rate costs the process.
#include "core/AdvanceTable.h"
#include "core/CaptureReplay.h"
#include "core/SensorFrame.h"
#include "perf/HourCapture.h"
#include "storage/CaptureFile.h"
#include "storage/CaptureWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

void BM_OpenHourCapture(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(hourOfFrames()) < 0) {
            state.SkipWithError("cannot write the capture");
            return;
        }
    }
    std::uint64_t frames = 0;
    for (auto _ : state) {
        AdvanceTable table;
        CaptureReplay replay(table, 12);
        replayCaptureFile(path, replay);
        frames = replay.frames();
        benchmark::DoNotOptimize(table.readBin(43).filled());
    }
    state.counters["frames"] = double(frames);
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenHourCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

// 87 frames a second for three seconds, each handed over as the reader does; the counter is
// the process's CPU time (all threads) as a share of the wall time. Argument 0 is the same
// loop without a recording: the cost of the loop's own wake-ups, to subtract.
void BM_RecordAtLineRate(benchmark::State& state)
{
    QTemporaryDir dir;
    std::array<std::uint8_t, FrameSize> frame{};
    encodeFrame(SensorFrame{500, 500, 200, 10000, 125, 14}, frame);
    const auto interval = std::chrono::microseconds(11458);  // 11 bytes at 9600 baud
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        CaptureWriter writer;
        if (state.range(0) != 0)
            writer.start(dir.filePath(QStringLiteral("line.bin")), {});
        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int i = 0; i < 3 * 87; ++i) {
            next += interval;
            std::this_thread::sleep_until(next);
            writer.append(frame);
        }
        writer.stop();
        cpu += processCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_%"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_RecordAtLineRate)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
