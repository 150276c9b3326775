// Speed of the main window's refreshing tick with every shown bin filled: the grid refresh, the
// chart redraw and the STATS page, apart and together, and with the repaint of the visible page.
#include "core/AdvanceTable.h"
#include "core/ProcessState.h"
#include "perf/WindowPerfMain.h"
#include "storage/TextExport.h"
#include "ui/bench/BenchCurve.h"
#include "ui/bench/BenchStrip.h"
#include "ui/bench/BenchWindow.h"
#include "ui/commands/BenchViewCommand.h"
#include "ui/forms/Unit1.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Every bin 10 to 200 filled; variant shifts every value, so that each cell's text changes.
void fillTable(int variant)
{
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin) {
        Table.FileBin(bin, 2000 - 7 * bin + variant, (bin / 6) % 40 + variant, 120 + bin % 20,
                      14 + variant);
    }
}

TForm1& window()
{
    static const std::unique_ptr<TForm1> form = [] {
        auto created = std::make_unique<TForm1>();
        created->Timer1->stop();
        return created;
    }();
    return *form;
}

// Times step on each iteration after every bin's values are made new outside the timing; a tick
// (what Timer1Timer does) also starts with no tick missed.
enum class Refresh { Part, Tick };

template <typename Step>
void withNewValues(benchmark::State& state, Refresh refresh, Step step)
{
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        variant ^= 1;
        fillTable(variant);
        if (refresh == Refresh::Tick)
            MissedTicks.store(0);
        state.ResumeTiming();
        step();
    }
}

void BM_RefreshGridUnchanged(benchmark::State& state)
{
    fillTable(0);
    window().RefreshGrid();
    for (auto _ : state)
        window().RefreshGrid();
}
BENCHMARK(BM_RefreshGridUnchanged);

void BM_RefreshGridAllChanged(benchmark::State& state)
{
    withNewValues(state, Refresh::Part, [] { window().RefreshGrid(); });
}
BENCHMARK(BM_RefreshGridAllChanged);

void BM_DrawChart(benchmark::State& state)
{
    fillTable(0);
    for (auto _ : state)
        window().DrawChart();
}
BENCHMARK(BM_DrawChart);

// What Timer1Timer does on a refreshing tick, with the values of every bin new.
void BM_TickAllChanged(benchmark::State& state)
{
    withNewValues(state, Refresh::Tick, [] { window().Timer1Timer(); });
}
BENCHMARK(BM_TickAllChanged);

// The tick and the repaint it causes, with the named page on screen.
void BM_TickAndPaint(benchmark::State& state)
{
    TForm1& form = window();
    form.PageControl1->setCurrentIndex(static_cast<int>(state.range(0)));
    form.show();
    QApplication::processEvents();
    withNewValues(state, Refresh::Tick, [&form] {
        form.Timer1Timer();
        QApplication::processEvents();
    });
    form.hide();
}
BENCHMARK(BM_TickAndPaint)->Arg(0)->Arg(1)->Arg(3)->ArgName("page");

// The tick and its repaint with the CHART page on screen, every bin filled and one of them
// changed since the last tick: what a slow sweep brings.
void BM_TickAndPaintChartOneBin(benchmark::State& state)
{
    TForm1& form = window();
    form.PageControl1->setCurrentWidget(form.CHART);
    form.show();
    fillTable(0);
    QApplication::processEvents();
    int advance = 10;
    for (auto _ : state) {
        state.PauseTiming();
        advance = advance == 10 ? 14 : 10;
        Table.FileBin(100, 300, advance, 125, 14);
        MissedTicks.store(0);
        state.ResumeTiming();
        form.Timer1Timer();
        QApplication::processEvents();
    }
    form.hide();
}
BENCHMARK(BM_TickAndPaintChartOneBin);

// A reference over every shown bin, a degree off every third one, read from a text export.
void loadReference()
{
    static QTemporaryDir dir;
    std::vector<TextRow> rows;
    for (int bin = FirstShownBin; bin <= LastShownBin; ++bin)
        rows.push_back({std::to_string(bin * 100), "300",
                        std::to_string((bin / 6) % 40 + (bin % 3 == 0 ? 2 : 0)), "12", "14"});
    const QString path = dir.filePath(QStringLiteral("reference.txt"));
    writeTextExport(path, rows);
    window().reference().load(path);
}

// The STATS page's refresh alone, every bin filled and its statistics changed.
void BM_RefreshStats(benchmark::State& state)
{
    if (state.range(0))
        loadReference();
    else
        window().reference().clear();
    withNewValues(state, Refresh::Part, [] { window().refreshStats(); });
    window().reference().clear();
}
BENCHMARK(BM_RefreshStats)->Arg(0)->Arg(1)->ArgName("reference");

// The same with no frame since the last refresh: what most ticks find for most bins.
void BM_RefreshStatsUnchanged(benchmark::State& state)
{
    loadReference();
    fillTable(0);
    window().refreshStats();
    for (auto _ : state)
        window().refreshStats();
    window().reference().clear();
}
BENCHMARK(BM_RefreshStatsUnchanged);

// The whole refreshing tick (grid, chart, STATS page) with a reference loaded.
void BM_TickAllChangedWithReference(benchmark::State& state)
{
    loadReference();
    withNewValues(state, Refresh::Tick, [] { window().Timer1Timer(); });
    window().reference().clear();
}
BENCHMARK(BM_TickAllChangedWithReference);

void BM_DrawChartWithReference(benchmark::State& state)
{
    loadReference();
    fillTable(0);
    for (auto _ : state)
        window().DrawChart();
    window().reference().clear();
}
BENCHMARK(BM_DrawChartWithReference);

// The bench view open beside the window at 1920x1080, a reference loaded, the status line live.
BenchWindow& openBenchView()
{
    TForm1& form = window();
    loadReference();
    form.ShowStatusLine(QStringLiteral("POSITIVE, RPM = 4300, 281uS, 5deg, L12.5v, H14v"));
    form.benchView().open();
    BenchWindow& view = *form.benchView().window();
    view.resize(1920, 1080);
    QApplication::processEvents();
    return view;
}

void closeBenchView()
{
    window().benchView().close();
    window().reference().clear();
}

// The refreshing tick with the bench view open: its reading copied and its curve due.
void BM_TickWithBenchView(benchmark::State& state)
{
    openBenchView();
    withNewValues(state, Refresh::Tick, [] { window().Timer1Timer(); });
    closeBenchView();
}
BENCHMARK(BM_TickWithBenchView);

// The tick and the repaints it causes with the DATA page and the bench view on screen: the
// bench view's curve drawn anew over every bin.
void BM_TickAndPaintWithBenchView(benchmark::State& state)
{
    TForm1& form = window();
    form.PageControl1->setCurrentIndex(0);
    form.show();
    openBenchView();
    withNewValues(state, Refresh::Tick, [] {
        window().Timer1Timer();
        QApplication::processEvents();
    });
    closeBenchView();
    form.hide();
}
BENCHMARK(BM_TickAndPaintWithBenchView)->MeasureProcessCPUTime();

// One of the bench view's own refreshes (ten a second) and its repaint, the figures changed:
// the digits, the lamp, the marker over the curve's kept picture, the strip.
void BM_BenchViewRefresh(benchmark::State& state)
{
    BenchWindow& view = openBenchView();
    fillTable(0);
    window().Timer1Timer();
    QApplication::processEvents();
    int rpm = 4300;
    for (auto _ : state) {
        rpm = rpm == 4300 ? 5100 : 4300;
        window().ShowStatusLine(
            QStringLiteral("POSITIVE, RPM = %1, 281uS, 5deg, L12.5v, H14v").arg(rpm));
        // Past the figures' interval, so every refresh shows new ones.
        state.PauseTiming();
        view.model().clear();
        state.ResumeTiming();
        view.refresh();
        QApplication::processEvents();
    }
    closeBenchView();
}
BENCHMARK(BM_BenchViewRefresh)->MeasureProcessCPUTime();

// The bench view's curve and strip on a stream whose speed jumps every frame: each refresh a
// new marker and 3 s trail across the whole curve and 30 s of history across the whole strip,
// and their repaint.
void BM_BenchViewJumping(benchmark::State& state)
{
    BenchWindow& view = openBenchView();
    fillTable(0);
    window().Timer1Timer();
    QApplication::processEvents();
    double now = 30;
    const auto point = [](int i) {
        return HistoryPoint{i * 0.1, 1000 + (i * 7919) % 15000, (i * 13) % 35};
    };
    for (auto _ : state) {
        now += 0.1;
        const int newest = static_cast<int>(std::lround(now * 10));
        std::vector<HistoryPoint> trail;
        std::deque<HistoryPoint> history;
        for (int i = newest - 300; i <= newest; ++i) {
            history.push_back(point(i));
            if (i > newest - 30)
                trail.push_back(point(i));
        }
        view.curve()->setMarker(BenchModel::Marker{trail.back().rpm / 100, trail.back().advance},
                                trail);
        view.strip()->setHistory(history, now);
        QApplication::processEvents();
    }
    closeBenchView();
}
BENCHMARK(BM_BenchViewJumping)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv);
}
