// The time from a vanished device coming back to frames flowing again: a pseudo-terminal behind
// a symbolic link is taken away and a new one put in its place, and the clock runs from the
// new link to the first frame decoded from it. The watcher looks once a second, so the figure
// spreads over that second; the CPU used while the device is missing is counted too.
#include "core/AdvanceTable.h"
#include "core/FrameDecoder.h"
#include "core/SensorFrame.h"
#include "serial/PortUnit.h"
#include "serial/PortWatcher.h"
#include "tools/common/PseudoTerminal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

double processCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Runs the event loop, looking at done() every `everyMs`, until it holds or the deadline passes;
// false on the deadline. The loop sleeps in between, so its own cost stays out of the figures.
template <typename Done>
bool waitUntil(Done done, int ms, int everyMs = 2)
{
    QEventLoop loop;
    QTimer poll;
    bool held = done();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((held = done()))
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!held) {
        poll.start(everyMs);
        loop.exec();
    }
    return held;
}

void BM_ReconnectToFrames(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttySensor"));
    AdvanceTable table;
    std::atomic<std::uint8_t> position{12};
    std::atomic<std::int32_t> missedTicks{0};
    std::atomic<int> frames{0};
    PortUnit port(
        DecodeTarget{table, position, missedTicks, [&frames](std::string_view) { ++frames; }});
    port.setReconnecting(true);
    auto pty = std::make_unique<PseudoTerminal>();
    QFile::link(QString::fromStdString(pty->slavePath()), link);
    if (!port.OpenPort(link)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    std::array<std::uint8_t, FrameSize> frame{};
    encodeFrame(SensorFrame{500, 500, 200, 10000, 125, 14}, frame);
    double missingCpu = 0;
    double missingWall = 0;
    double longest = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(link);
        pty->closeMaster();
        if (!waitUntil([&] { return port.searching(); }, 10000)) {
            state.SkipWithError("the loss was not noticed");
            return;
        }
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        // Missing for 1 to 2 s, a different part of the watcher's second each time.
        waitUntil([] { return false; }, 1000 + (iteration++ * 370) % 1000, 1000);
        missingCpu += processCpuSeconds() - cpuBefore;
        missingWall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        pty = std::make_unique<PseudoTerminal>();
        const int before = frames.load();
        state.ResumeTiming();
        const auto back = std::chrono::steady_clock::now();
        QFile::link(QString::fromStdString(pty->slavePath()), link);
        // A frame every 20 ms, as a running engine sends them: the first one the port takes counts.
        const bool flowing = waitUntil(
            [&] {
                if (frames.load() > before)
                    return true;
                if (pty->hasListener())
                    pty->writeSome(frame);
                return false;
            },
            10000, 20);
        if (!flowing) {
            state.SkipWithError("frames did not flow again");
            return;
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - back)
                                        .count());
    }
    state.counters["cpu_%_missing"] = 100.0 * missingCpu / missingWall;
    state.counters["longest_ms"] = longest;
    port.ClosePort();
}
BENCHMARK(BM_ReconnectToFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
