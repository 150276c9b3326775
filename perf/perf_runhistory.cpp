// The run history at its largest: the listing of 10 000 runs from their sidecars (what the
// menu waits for, on the listing's thread), the mend of 10 000 runs a kill cut off (what the
// first listing after them does once, on that thread), and the end of a 2 GiB run (what a
// SIGTERM waits for) beside what that end cost while it read the capture back to count it.
#include "perf/HourCapture.h"
#include "perf/RunsFixture.h"
#include "storage/RunFolder.h"
#include "storage/RunHistory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <span>
#include <thread>

namespace {

constexpr int Runs = 10000;

void BM_ListFinishedRuns(benchmark::State& state)
{
    QTemporaryDir dir;
    if (!makeRuns(dir.path(), Runs, true)) {
        state.SkipWithError("cannot make the runs");
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state)
        listed = scanRuns(dir.path()).runs.size();
    state.counters["runs"] = double(listed);
}
BENCHMARK(BM_ListFinishedRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MendKilledRuns(benchmark::State& state)
{
    std::size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        if (!makeRuns(dir.path(), Runs, false)) {
            state.SkipWithError("cannot make the runs");
            return;
        }
        state.ResumeTiming();
        listed = listRuns(dir.path()).size();
    }
    state.counters["runs"] = double(listed);
}
BENCHMARK(BM_MendKilledRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A run of state.range(0) MiB recorded as fast as the writer takes it, then finished: only the
// finish is timed.
void BM_FinishLargeRun(benchmark::State& state)
{
    const qint64 total = state.range(0) << 20;
    const QByteArray hour = hourOfFrames();
    const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(hour.data()),
                                              std::size_t(hour.size()));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        RunHistory history(dir.path());
        history.start(QStringLiteral("/dev/ttyUSB0"), 12, {});
        const QString capture = history.currentPath();
        qint64 given = 0;
        while (given < total) {
            // Within the writer's queue: a block at a time, once the one before is on disk.
            history.append(block);
            given += qint64(block.size());
            while (QFileInfo(capture).size() < given)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        state.ResumeTiming();
        history.finish();
        state.PauseTiming();
        state.counters["MiB"] = double(QFileInfo(capture).size()) / double(1 << 20);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishLargeRun)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// What finishing that run cost before: its capture decoded whole to count its frames.
void BM_CountLargeCapture(benchmark::State& state)
{
    const qint64 total = state.range(0) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    {
        const QByteArray hour = hourOfFrames();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the capture");
            return;
        }
        for (qint64 written = 0; written < total; written += hour.size()) {
            if (file.write(hour) != hour.size()) {
                state.SkipWithError("cannot write the capture");
                return;
            }
        }
    }
    std::uint64_t frames = 0;
    for (auto _ : state)
        frames = summarizeCapture(path).frames;
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_CountLargeCapture)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
