// The main window over 100 000 commands: the refresh until the commands grid has painted,
// beside the facility's open of the same query alone; grouping the commands by one and by
// two columns; filtering them through the find panel. Prints the ratio to the facility's
// open and the resident memory with the rows loaded.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "PgTestServer.h"
#include "ui/grid/Grid.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <cstdio>

namespace {

constexpr int Commands = 100000;
constexpr int DateColumn = 3; // "_date" in the commands grid
constexpr int ArmColumn = 6;  // "_arm_name"

// Resident memory of this process, in MiB.
double ResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Paints the commands grid as the screen would show it; layout included.
void Paint(const TfrmMain& window) {
    QPixmap pixmap = window.gridCommands->grab();
    benchmark::DoNotOptimize(pixmap);
}

// The window of every benchmark but the facility's, loaded once.
TBenchWindow* GWindow = nullptr;
double GRssBefore = 0;
double GRssLoaded = 0;
double GRowsMiB = 0; // what the facility holds for the rows themselves

void BM_FacilityOpen(benchmark::State& state) {
    TDMQueries dm;
    TPgTestServer::Instance().PointAt(*dm.cnn);
    TDbQuery& q = *dm.qCommands;
    for (auto _ : state) {
        q.Close();
        q.ParamByName(QStringLiteral("DateBegin")).AsDateTime(TBenchWindow::RangeBegin());
        q.ParamByName(QStringLiteral("DateEnd")).AsDateTime(TBenchWindow::RangeEnd());
        q.Open();
        state.counters["rows"] = q.RecordCount();
    }
}

void BM_RefreshUntilPainted(benchmark::State& state) {
    for (auto _ : state) {
        GWindow->Window->actRefreshCommands->trigger();
        Paint(*GWindow->Window);
    }
    state.counters["rows"] = GWindow->Window->tvCommands->model()->rowCount();
    GRssLoaded = ResidentMiB();
    GRowsMiB = double(GWindow->Dm.qCommands->RowsByteSize()) / (1024.0 * 1024.0);
}

void Group(benchmark::State& state, const QList<int>& columns) {
    TGridView& view = *GWindow->Window->tvCommands;
    for (auto _ : state) {
        for (int column : columns)
            view.GroupBy(column);
        Paint(*GWindow->Window);
        state.PauseTiming();
        state.counters["groups"] = view.model()->rowCount();
        view.ClearGrouping();
        Paint(*GWindow->Window);
        state.ResumeTiming();
    }
}

void BM_GroupByDate(benchmark::State& state) {
    Group(state, {DateColumn});
}

void BM_GroupByDateAndArm(benchmark::State& state) {
    Group(state, {DateColumn, ArmColumn});
}

void BM_FindPanel(benchmark::State& state) {
    TGrid& grid = *GWindow->Window->gridCommands;
    grid.ShowFindPanel();
    for (auto _ : state) {
        grid.FindEdit().setText(QStringLiteral("КП-2"));
        Paint(*GWindow->Window);
        state.PauseTiming();
        state.counters["rows"] = grid.View().model()->rowCount();
        grid.FindEdit().clear();
        Paint(*GWindow->Window);
        state.ResumeTiming();
    }
    grid.HideFindPanel();
}

BENCHMARK(BM_FacilityOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RefreshUntilPainted)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GroupByDate)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_GroupByDateAndArm)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_FindPanel)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The ratios and the memory, after the table.
void PrintSummary(const TSummaryReporter& times) {
    const double open = times.Time("BM_FacilityOpen");
    const double refresh = times.Time("BM_RefreshUntilPainted");
    if (open <= 0 || refresh <= 0)
        return;
    std::printf("refresh until painted / facility open: %.3f (target <= 1.5, aim 1.2)\n"
                "client CPU time, same ratio:           %.3f (this process only)\n",
                refresh / open,
                times.CpuTime("BM_RefreshUntilPainted") / times.CpuTime("BM_FacilityOpen"));
    for (const char* name : {"BM_GroupByDate", "BM_GroupByDateAndArm", "BM_FindPanel"})
        std::printf("%-22s / refresh:             %.3f (must stay <= 1)\n", name,
                    times.Time(name) / refresh);
    std::printf("resident memory: %.1f MiB before the window, %.1f MiB with %d rows loaded"
                " (of which %.1f MiB the rows as the facility holds them)\n",
                GRssBefore, GRssLoaded, Commands, GRowsMiB);
}

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, Commands, [] {
        GRssBefore = ResidentMiB();
        TBenchWindow window;
        GWindow = &window;
        TSummaryReporter reporter(PrintSummary);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        GWindow = nullptr;
    });
}
