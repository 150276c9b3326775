// main() of the benchmarks that measure the main window: offscreen, styled as the program starts.
#pragma once

#include "ui/forms/Startup.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

inline int runWindowBenchmarks(int argc, char** argv)
{
    // The window needs no screen to be measured.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
