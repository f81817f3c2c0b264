// The main window opening a command of many bearings from one station (5 000 and 50 000)
// among the demo's commands: from the focus moving onto it until the bearings grid has
// painted, its fixes and bearings read from the server included; beside it the facility's
// open of the same bearings alone, so that what the window adds shows. Then all 50 000
// bearings selected, until the window has handed them to the map, with the map's raster
// for large selections off (the design's path, one line a bearing) and on.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "PgTestServer.h"
#include "ui/forms/NetworkView.h"
#include "ui/grid/Grid.h"

#include <QAction>
#include <QCheckBox>

namespace {

constexpr int Commands = 500;
// The large commands are told apart by their day number: 900 000 plus their bearings.
constexpr int LargeDayNumber = 900000;
const QString LargeCommands = QStringLiteral(R"(
INSERT INTO lodvar.comset (id_arm, date, time, day_num, note)
SELECT (SELECT min(id) FROM lodvar.arms), current_date, '23:59', %1 + n, n || ' bearings'
  FROM (VALUES (5000), (50000)) v(n);
INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar)
SELECT c.id, a.id, c.date, time '00:00' + g * interval '1 s', a.name, (g * 37) % 360
  FROM lodvar.comset c
 CROSS JOIN (SELECT id, name FROM lodvar.arms WHERE id_unit IS NOT NULL ORDER BY id LIMIT 1) a
 CROSS JOIN LATERAL generate_series(1, c.day_num - %1) g
 WHERE c.day_num > %1;
ANALYZE lodvar.comset, lodvar.lodset;
)");

TBenchWindow* GWindow = nullptr;

// The source row of the command with this day number in the commands grid; -1 if none.
int CommandRow(int dayNumber) {
    const TGridView& view = *GWindow->Window->tvCommands;
    for (int r = 0; r < view.Columns().rowCount(); ++r)
        if (view.Columns().FieldValue(r, QStringLiteral("_day_num")).toInt() == dayNumber)
            return r;
    return -1;
}

void BM_FacilityOpenBearings(benchmark::State& state) {
    const int bearings = int(state.range(0));
    TDMQueries dm;
    TPgTestServer::Instance().PointAt(*dm.cnn);
    dm.qLodvarsByCommand->SetMasterSource(nullptr);
    const int id = GWindow->Window->tvCommands->Columns()
                       .FieldValue(CommandRow(LargeDayNumber + bearings), QStringLiteral("_id"))
                       .toInt();
    TDbQuery& q = *dm.qLodvarsByCommand;
    for (auto _ : state) {
        q.Close();
        q.ParamByName(QStringLiteral("command_id")).AsInteger(id);
        q.Open();
    }
    state.counters["rows"] = q.RecordCount();
}

void BM_OpenCommandUntilPainted(benchmark::State& state) {
    const int bearings = int(state.range(0));
    TfrmMain& window = *GWindow->Window;
    TGridView& commands = *window.tvCommands;
    const int large = CommandRow(LargeDayNumber + bearings);
    const int other = large == 0 ? 1 : 0;
    if (large < 0) {
        state.SkipWithError("the large command is not in the grid");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        commands.FocusSourceRow(other);
        state.ResumeTiming();
        commands.FocusSourceRow(large);
        QPixmap pixmap = window.gridLodvars->grab();
        benchmark::DoNotOptimize(pixmap);
    }
    state.counters["rows"] = window.tvLodvars->model()->rowCount();
}

void BM_SelectAllBearings(benchmark::State& state) {
    TfrmMain& window = *GWindow->Window;
    window.FNetworkView->Ribbon().cbNetworkRasterLarge->setChecked(state.range(0) != 0);
    window.tvCommands->FocusSourceRow(CommandRow(LargeDayNumber + 50000));
    TGridView& bearings = *window.tvLodvars;
    for (auto _ : state) {
        state.PauseTiming();
        bearings.clearSelection();
        state.ResumeTiming();
        bearings.selectAll();
    }
    state.counters["selected"] = double(bearings.selectionModel()->selectedRows().size());
}

BENCHMARK(BM_FacilityOpenBearings)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCommandUntilPainted)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllBearings)->ArgName("raster")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, Commands, [] {
        TPgTestServer::Instance().ExecAsSuperuser(LargeCommands.arg(LargeDayNumber));
        TBenchWindow window;
        GWindow = &window;
        window.Window->actRefreshCommands->trigger();
        benchmark::RunSpecifiedBenchmarks();
        GWindow = nullptr;
    });
}
