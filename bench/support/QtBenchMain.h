// The main() of a benchmark that needs a Qt application of the given kind
// (QCoreApplication, or QApplication for widgets and pages): the registered benchmarks run
// inside it, with the command line's benchmark options.
#pragma once

#include <benchmark/benchmark.h>

template <class TApplication>
int RunQtBenchmarks(int argc, char** argv) {
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
