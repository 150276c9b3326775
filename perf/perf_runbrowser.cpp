// The run browser over 10 000 runs: from its opening until every run is a row (the listing on
// its thread, then the rows filled on the UI thread).
#include "perf/RunsFixture.h"
#include "perf/WindowPerfMain.h"
#include "storage/SettingsStore.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/runs/RunBrowser.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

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

}  // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv);
}
