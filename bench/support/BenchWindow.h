// The main window over the demo data, for the benchmarks of the window, and the main such
// a benchmark runs in.
#pragma once

#include "data/uDMQueries.h"
#include "ui/forms/ufrmMain.h"

#include <QDateTime>
#include <functional>
#include <memory>

// The window at its design size, shown, with a date range that holds every generated
// command; nothing loaded yet.
struct TBenchWindow {
    TDMQueries Dm;
    std::unique_ptr<TfrmMain> Window;

    TBenchWindow();
    static QDateTime RangeBegin();
    static QDateTime RangeEnd();
};

// Runs ARun (which makes the window and runs the benchmarks) in a widget application
// (offscreen unless a platform is set), after loading ACommands demo commands, in a
// throwaway current folder for the window's state file. Returns the process's exit code.
int RunWindowBenchmarks(int argc, char** argv, int ACommands, const std::function<void()>& ARun);
