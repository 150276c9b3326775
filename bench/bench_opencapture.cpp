// File > Open capture... in the window, an hour's capture (320 000 frames): reading, framing and
// decoding aside, the table replaced, the grid, the chart and the STATS page redrawn.
#include "CaptureView.h"
#include "ProcessState.h"
#include "SensorFrame.h"
#include "Startup.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

constexpr int HourOfFrames = 320000;

bool writeHour(const QString& path)
{
    QByteArray bytes;
    std::array<std::uint8_t, FrameSize> frame{};
    for (int i = 0; i < HourOfFrames; ++i) {
        // Periods run from 2200 to 38199, so they fit 16 bits; frame 1000 gets 3200 and a delay of
        // 80 + 10 = 90. By decode_floor.c's arithmetic that spans 19500 down to 1100 rpm, inside
        // the bins it files.
        const auto period = static_cast<std::uint16_t>(2200 + (i * 37) % 36000);
        encodeFrame(SensorFrame{500, 500, static_cast<std::uint16_t>(period / 40 + i % 90), period,
                                static_cast<std::uint8_t>(110 + i % 40), 14},
                    frame);
        bytes.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }
    QFile file(path);
    // A short write counts as failure too; the file is closed on return, before the window reads
    // it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void BM_OpenHourCaptureInWindow(benchmark::State& state)
{
    // Declared before the window, so the folder is removed only after the window is destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.bin"));
    if (!writeHour(path)) {
        state.SkipWithError("cannot write the capture");
        return;
    }
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    // One window serves every pass, so from the second on each open replaces a table already
    // filled.
    for (auto _ : state)
        window->openCapture(path);
    state.counters["frames"] = double(window->capture().frames());
}
// Wall-clock time also counts waiting and work on other threads.
BENCHMARK(BM_OpenHourCaptureInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The window needs no screen to be measured.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes the benchmark flags out of argv first; any argument left over, Qt's included, ends the
    // program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    prepareApplication();
    TrySetStyle(QString::fromLatin1(StyleName));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
