// torvidane-soak: runs the program's window, as the program runs it, on the simulated sensor
// box streaming back to back at 9600 baud for a number of minutes, and reports what was sent
// and decoded, the resident memory over the run and the processor time per second of
// streaming. Exits 1 when frames were lost that the framing rule itself does not drop.
//   torvidane-soak [MINUTES]     (default 10; fractions allowed)
#include "core/AdvanceTable.h"
#include "core/ProcessState.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double LineBytesPerSecond = 9600.0 / 10;  // 8 data bits, a start and a stop bit
constexpr int FrameBytes = 11;
constexpr int SampleMs = 1000;
constexpr int WarmUpSeconds = 10;  // memory drift is measured from here on

double residentMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

double cpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

std::uint64_t framesFiled()
{
    std::uint64_t frames = 0;
    for (int bin = FirstFiledBin; bin <= LastFiledBin; ++bin)
        frames += Table.readBinStats(bin).stats.frames;
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10.0;
    if (!(minutes > 0)) {
        std::fprintf(stderr, "usage: torvidane-soak [MINUTES]\n");
        return 2;
    }
    const auto count =
        static_cast<long long>(std::llround(minutes * 60 * LineBytesPerSecond / FrameBytes));

    QProcess sim;
    sim.start(QStringLiteral(SIM_PATH), {QStringLiteral("--profile"), QStringLiteral("sweep"),
                                         QStringLiteral("--count"), QString::number(count)});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000) || !sim.canReadLine()) {
        std::fprintf(stderr, "torvidane-soak: the simulator did not start\n");
        return 1;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    prepareApplication();
    TrySetStyle(QString::fromLatin1(StyleName));
    createForms();
    Form1->setStartPort(device);
    Form1->show();
    if (!Form1->port().Connected()) {
        std::fprintf(stderr, "torvidane-soak: cannot open %s\n", qPrintable(device));
        return 1;
    }
    std::printf("soak: %g min, %lld frames back to back at 9600 baud from %s\n", minutes, count,
                qPrintable(device));
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = cpuSeconds();
    double rssAfterWarmUp = 0;
    double rssLast = 0;
    double rssPeak = 0;  // sampled; the kernel's own peak (VmHWM) is updated lazily
    bool done = false;
    double streamSeconds = 0;
    double cpuStreaming = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double seconds = clock.elapsed() / 1000.0;
        rssLast = residentMiB("VmRSS:");
        rssPeak = std::max(rssPeak, rssLast);
        if (rssAfterWarmUp == 0 && seconds >= WarmUpSeconds)
            rssAfterWarmUp = rssLast;
        while (sim.canReadLine() || sim.waitForReadyRead(0))
            if (sim.readLine().trimmed() == "done" && !done) {
                done = true;
                streamSeconds = seconds;
                cpuStreaming = cpuSeconds() - cpuAtStart;
                // The last frames are on their way still: a few ticks more, then close.
                QTimer::singleShot(2000, Form1, [] { Form1->close(); });
            }
    });
    sampler.start(SampleMs);
    // A generous bound: the stream takes `minutes`; a stalled one ends the run as a failure.
    QTimer::singleShot(int(minutes * 60000 * 1.5) + 30000, Form1, [] { Form1->close(); });
    application.setQuitOnLastWindowClosed(true);
    application.exec();

    const std::uint64_t decoded = framesFiled();
    destroyForms();
    sim.waitForFinished(10000);
    const QString said = QString::fromLocal8Bit(sim.readAllStandardError());
    static const QRegularExpression summary(
        QStringLiteral("sent (\\d+) frames, (\\d+) with a byte 13"));
    const auto match = summary.match(said);
    if (!done || !match.hasMatch()) {
        std::fprintf(stderr, "torvidane-soak: the stream did not finish: %s\n", qPrintable(said));
        return 1;
    }
    const long long sent = match.captured(1).toLongLong();
    const long long carryingCr = match.captured(2).toLongLong();
    const long long lost = sent - static_cast<long long>(decoded);
    const double peak = std::max(rssPeak, residentMiB("VmHWM:"));
    std::printf("frames sent: %lld (%lld carry a byte 13 in their counts)\n", sent, carryingCr);
    std::printf("frames decoded: %llu, lost: %lld\n", static_cast<unsigned long long>(decoded),
                lost);
    std::printf(
        "resident memory: peak %.1f MiB; %.1f MiB after %d s, %.1f MiB at the end "
        "(drift %+.2f MiB)\n",
        peak, rssAfterWarmUp, WarmUpSeconds, rssLast, rssLast - rssAfterWarmUp);
    std::printf("processor: %.4f s per second of streaming (%.2f %% of one core) over %.0f s\n",
                cpuStreaming / streamSeconds, 100 * cpuStreaming / streamSeconds, streamSeconds);
    // Frames with a byte 13 of their own may be lost to the framing rule; nothing else may.
    if (lost > carryingCr) {
        std::fprintf(stderr, "torvidane-soak: %lld frames lost beyond those with a byte 13\n",
                     lost - carryingCr);
        return 1;
    }
    return 0;
}
