// The live mode over 10 000 commands: what a change costs the window. A bearing arrives in
// the focused command; the live mode reads it on its worker and the window takes it over
// (the commands merged, the command's bearings and intersections read again, the operator's
// view kept). Real time runs from the bearing's commit to the last take-over; CPU time is
// the window's thread's share of it. Beside it, the full refresh ("Оновити") of the same
// window until the commands grid has painted. The bearing goes again between runs, untimed.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "LiveReads.h"
#include "PgTestServer.h"
#include "data/uDMFields.h"
#include "ui/forms/LiveRefresh.h"
#include "ui/grid/Grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr int Commands = 10000;

TBenchWindow* GWindow = nullptr;

void BM_FullRefreshUntilPainted(benchmark::State& state) {
    for (auto _ : state) {
        GWindow->Window->actRefreshCommands->trigger();
        QPixmap pixmap = GWindow->Window->gridCommands->grab();
        benchmark::DoNotOptimize(pixmap);
    }
    state.counters["rows"] = GWindow->Window->tvCommands->model()->rowCount();
}

void BM_LiveNewBearingTakenOver(benchmark::State& state) {
    TfrmMain& window = *GWindow->Window;
    TPgTestServer& server = TPgTestServer::Instance();
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("notify.sql")));
    TLiveRefresh& live = *window.FLiveRefresh;
    live.Changes().SetCoalesceDelay(0ms);
    live.SetIntervalSeconds(3600); // notifications only: no poll falls into a timed run
    window.cbLiveUpdate->setChecked(true);
    TLiveReads reads(*live.Queries());
    if (!TLiveReads::Await([&] { return reads.Quiet(); })) {
        state.SkipWithError("the live mode did not settle");
        return;
    }
    const TGridView& commands = *window.tvCommands;
    const int command =
        commands.Columns()
            .FieldValue(commands.FocusedSourceRow(), DMFields::Commands::Id.FieldName())
            .toInt();
    const QString insert =
        QStringLiteral("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, "
                       "lodvar) SELECT id_comset, id_arm, date, time, arm_name, lodvar "
                       "FROM lodvar.lodset WHERE id_comset = %1 LIMIT 1 RETURNING id")
            .arg(command);
    for (auto _ : state) {
        state.PauseTiming();
        const int asked = reads.Asked();
        const QString id = server.QueryValueAsSuperuser(insert);
        state.ResumeTiming();
        if (id.isEmpty() || !TLiveReads::Await([&] { return reads.FinishedSince(asked); }) ||
            reads.Failed() > 0) {
            state.SkipWithError("the new bearing was not taken over");
            return;
        }
        state.PauseTiming();
        const int askedBefore = reads.Asked();
        server.ExecAsSuperuser(QStringLiteral("DELETE FROM lodvar.lodset WHERE id = ") + id);
        const bool gone =
            TLiveReads::Await([&] { return reads.FinishedSince(askedBefore) && reads.Quiet(); });
        state.ResumeTiming();
        if (!gone) {
            state.SkipWithError("the removed bearing was not taken over");
            return;
        }
    }
    window.cbLiveUpdate->setChecked(false);
    state.counters["bearings"] = window.tvLodvars->model()->rowCount();
}

BENCHMARK(BM_FullRefreshUntilPainted)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LiveNewBearingTakenOver)->Unit(benchmark::kMillisecond)->Iterations(30);

void PrintRatio(const TSummaryReporter& times) {
    const double full = times.Time("BM_FullRefreshUntilPainted");
    const double live = times.Time("BM_LiveNewBearingTakenOver");
    const double liveCpu = times.CpuTime("BM_LiveNewBearingTakenOver");
    const double fullCpu = times.CpuTime("BM_FullRefreshUntilPainted");
    if (full > 0 && live > 0)
        std::printf("new bearing taken over / full refresh: %.3f real, %.3f the window's "
                    "thread (target: a small fraction)\n",
                    live / full, fullCpu > 0 ? liveCpu / fullCpu : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, Commands, [] {
        TBenchWindow window;
        GWindow = &window;
        window.Window->actRefreshCommands->trigger();
        TSummaryReporter reporter(PrintRatio);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        GWindow = nullptr;
    });
}
