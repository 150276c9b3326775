// The run browser over 10 000 runs: from its opening until every run is a row (the listing on
// its thread, then the rows filled on the UI thread). A long run exported each way: how long
// it takes, and the longest the UI thread's event loop stood still meanwhile.
#include "perf/RunsFixture.h"
#include "perf/WindowPerfMain.h"
#include "storage/DialogFolders.h"
#include "storage/SettingsStore.h"
#include "ui/commands/ReferenceCommands.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/runs/RunBrowser.h"
#include "ui/widgets/SaveDialog.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 10000;

void BM_BrowserShowsRuns(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("runs"));
    if (!QDir().mkpath(folder) || !makeRuns(folder, Runs, true)) {
        state.SkipWithError("cannot make the runs");
        return;
    }
    const SettingsStore store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    int rows = 0;
    for (auto _ : state) {
        // As at the window's start: the history made (its first listing begins), the browser
        // opened at once.
        QMenu menu;
        RunHistoryControl runs(
            &menu, store, [](const QString&) {}, [](const QString&) {}, [] {}, folder);
        RunBrowser browser(runs);
        browser.show();
        while (browser.view()->model()->rowCount() < Runs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        rows = browser.view()->model()->rowCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BrowserShowsRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A run of hours at the line's pace (an hour's capture over and over), with its sidecar.
QString makeLongRun(const QString& folder, int hours)
{
    const QByteArray hour = hourOfFrames();
    RunInfo run;
    run.start = QDateTime::currentDateTime().addDays(-1);
    run.end = run.start.addSecs(3600 * hours);
    run.capturePath = newRunPath(folder, run.start);
    run.port = QStringLiteral("/dev/ttyUSB0");
    run.sensorPos = 12;
    run.frames = std::uint64_t(HourOfFrames) * std::uint64_t(hours);
    run.minRpm = 1000;
    run.maxRpm = 20000;
    QFile bytes(run.capturePath);
    if (!bytes.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < hours; ++i) {
        if (bytes.write(hour) != hour.size())
            return {};
    }
    bytes.close();
    writeSidecar(run);
    return run.capturePath;
}

// The exports as the Export button's menu runs them: the capture, the report, the statistics,
// the frames.
void BM_ExportLongRun(benchmark::State& state)
{
    const auto kind = int(state.range(0));
    const auto hours = int(state.range(1));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("runs"));
    const QString run = QDir().mkpath(folder) ? makeLongRun(folder, hours) : QString();
    if (run.isEmpty()) {
        state.SkipWithError("cannot make the run");
        return;
    }
    const SettingsStore store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    QMenu menu;
    RunHistoryControl runs(
        &menu, store, [](const QString&) {}, [](const QString&) {}, [] {}, folder);
    QWidget owner;
    ReferenceCommands reference(&owner);
    DialogFolders folders;
    QString failure;
    RunBrowser browser(runs);
    browser.setExports(
        {reference, store, folders, [&failure](const QString& text) { failure = text; }});
    browser.show();
    while (browser.view()->model()->rowCount() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    browser.selectRun(run);
    static const char* const Names[] = {"copy.bin", "report.pdf", "stats.csv", "frames.csv"};
    const QString out = dir.filePath(QString::fromLatin1(Names[kind]));
    SaveDialog::setAnswer([out](const SaveDialog&) { return std::optional<QString>(out); });
    const std::function<void()> exports[] = {
        [&] { browser.exportCapture(); }, [&] { browser.exportReport(); },
        [&] { browser.exportStats(); }, [&] { browser.exportFrames(); }};
    // A timer that would fire every millisecond: the longest gap between its turns (or from
    // the export's start or to its end) is how long the window stood still.
    double stall = 0;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall = std::max(stall, double(now - last) / 1e6);
        last = now;
    });
    for (auto _ : state) {
        QFile::remove(out);
        ticker.start();
        clock.start();
        last = 0;
        exports[kind]();
        const qint64 end = clock.nsecsElapsed();
        stall = std::max(stall, double(end - last) / 1e6);
        ticker.stop();
    }
    SaveDialog::setAnswer({});
    if (!failure.isEmpty() || !QFile::exists(out))
        state.SkipWithError(failure.isEmpty() ? "nothing written" : qPrintable(failure));
    state.counters["stall_ms"] = stall;
    state.counters["MB"] = double(QFileInfo(run).size()) / 1e6;
    QFile::remove(out);
}
// A day at the bench (84 MB), and a run as large as the history keeps (2 GiB; its frames CSV
// is 6 GB).
BENCHMARK(BM_ExportLongRun)
    ->ArgsProduct({{0, 1, 2, 3}, {24, 610}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv);
}
