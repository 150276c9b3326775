// File > Open capture... in the window, an hour's capture (320 000 frames): reading, framing and
// decoding aside, the table replaced, the grid, the chart and the STATS page redrawn.
#include "core/ProcessState.h"
#include "perf/HourCapture.h"
#include "perf/WindowPerfMain.h"
#include "ui/commands/CaptureView.h"
#include "ui/forms/Unit1.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

bool writeHour(const QString& path)
{
    const QByteArray bytes = hourOfFrames();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void BM_OpenHourCaptureInWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.bin"));
    if (!writeHour(path)) {
        state.SkipWithError("cannot write the capture");
        return;
    }
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    for (auto _ : state)
        window->openCapture(path);
    state.counters["frames"] = double(window->capture().frames());
}
BENCHMARK(BM_OpenHourCaptureInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv);
}
