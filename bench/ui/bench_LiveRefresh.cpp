// The live mode over 10 000 commands: a live refresh when nothing changed, beside the full
// refresh ("Оновити") of the same window until the commands grid has painted. A live
// refresh asks the server for one fingerprint per grid and leaves unchanged grids alone:
// the "repaints" counter shows the commands grid was not painted again.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ui/forms/LiveRefresh.h"
#include "ui/grid/Grid.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <cstdio>

namespace {

constexpr int Commands = 10000;

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

TBenchWindow* GWindow = nullptr;
TPaintCounter* GPaints = nullptr; // of the commands grid

void BM_FullRefreshUntilPainted(benchmark::State& state) {
    for (auto _ : state) {
        GWindow->Window->actRefreshCommands->trigger();
        QPixmap pixmap = GWindow->Window->gridCommands->grab();
        benchmark::DoNotOptimize(pixmap);
    }
    state.counters["rows"] = GWindow->Window->tvCommands->model()->rowCount();
}

void BM_LiveRefreshNothingChanged(benchmark::State& state) {
    TLiveRefresh& live = *GWindow->Window->FLiveRefresh;
    live.Refresh(); // the first look sets what "unchanged" means
    QApplication::processEvents();
    const int paintsBefore = GPaints->Count;
    int reloads = 0;
    for (auto _ : state) {
        reloads += live.Refresh() ? 1 : 0;
        QApplication::processEvents();
    }
    state.counters["reloads"] = reloads;
    state.counters["repaints"] = GPaints->Count - paintsBefore;
}

BENCHMARK(BM_FullRefreshUntilPainted)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LiveRefreshNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void PrintRatio(const TSummaryReporter& times) {
    const double full = times.Time("BM_FullRefreshUntilPainted");
    const double live = times.Time("BM_LiveRefreshNothingChanged");
    if (full > 0 && live > 0)
        std::printf("live refresh, nothing changed / full refresh: %.3f (target: a small "
                    "fraction)\n",
                    live / full);
}

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, Commands, [] {
        TBenchWindow window;
        TPaintCounter paints;
        window.Window->tvCommands->viewport()->installEventFilter(&paints);
        GWindow = &window;
        GPaints = &paints;
        window.Window->actRefreshCommands->trigger();
        TSummaryReporter reporter(PrintRatio);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        GWindow = nullptr;
        GPaints = nullptr;
    });
}
