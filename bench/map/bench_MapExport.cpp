// Export of what the map shows, for 1 000 and 10 000 selected bearings of 2 000 km (about 18
// points each along the great circle): taking the snapshot from the map and the grid, and
// writing it as GeoJSON, KML and CSV (in memory; the file write is the disk's business).
#include "FixtureGrid.h"
#include "QtBenchMain.h"
#include "data/uDMQueries.h"
#include "ui/map/MapExport.h"
#include "ui/map/MapOverlays.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Holds one fixed selection drawn on a map, with the grids and overlays a snapshot is taken from;
// TDMQueries is only needed to hand TMapOverlays a units query.
struct TScene {
    TWebMap Map;
    TDMQueries Dm; // its units query is never opened: the unit toggle is off
    TFixtureGrid Lodvars;
    TFixtureGrid Intersections;
    // The last callback answers true, the role ShowInfo plays in the map benchmark; the first
    // answers false.
    TMapOverlays Overlays{Map,           *Dm.qUnits,           Lodvars,
                          Intersections, [] { return false; }, [] { return true; }};
    // Only these three grid columns go into the export for bearings; intersections are exported
    // with none.
    QVector<TExportColumn> Columns{{QStringLiteral("arm_name"), QStringLiteral("АРМ")},
                                   {QStringLiteral("lodvar"), QStringLiteral("Пеленг")},
                                   {QStringLiteral("note"), QStringLiteral("Приміткі")}};

    // Bearings are 2 000 km long; stations cycle over 45.5–55.1° by 24–46°, and bearing i is
    // (i·37) mod 360, e.g. i = 10 gives 10°.
    explicit TScene(int bearings) {
        Overlays.edLodvarDistPropertiesEditValueChanged(2000000);
        for (int i = 0; i < bearings; ++i) {
            Lodvars.Rows.append(
                {{QStringLiteral("unit_x_coord"), 45.5 + (i % 97) * 0.1},
                 {QStringLiteral("unit_y_coord"), 24 + (i % 89) * 0.25},
                 {QStringLiteral("lodvar"), (i * 37) % 360},
                 {QStringLiteral("arm_name"), QStringLiteral("АРМ-%1").arg(i % 12)},
                 {QStringLiteral("note"), QStringLiteral("\"Ковель\", %1").arg(i)}});
            Lodvars.Selected.append(i);
        }
        // Draws the selection once, so the map holds what each snapshot reads.
        Overlays.tvLodvarsSelectionChanged();
    }

    TMapSnapshot Snapshot() const {
        return TakeMapSnapshot(Map, Overlays, {Lodvars, Columns}, {Intersections, {}});
    }
};

// One scene per size, built on first use and kept for the whole run, so the snapshot and writer
// benchmarks of a size share it.
TScene& Scene(int bearings) {
    static std::map<int, std::unique_ptr<TScene>> scenes;
    auto& scene = scenes[bearings];
    if (!scene)
        scene = std::make_unique<TScene>(bearings);
    return *scene;
}

void BM_Snapshot(benchmark::State& state) {
    const TScene& scene = Scene(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Snapshot());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

QByteArray KmlWithViewerPins(const TMapSnapshot& snapshot) {
    return KmlOf(snapshot);
}

template <QByteArray (*Write)(const TMapSnapshot&)>
void BM_Write(benchmark::State& state) {
    // The snapshot is taken once, outside the loop, so only the writing is timed.
    const TMapSnapshot snapshot = Scene(int(state.range(0))).Snapshot();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = Write(snapshot);
        // Summed over all iterations, this gives the reported bytes per second.
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Snapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<GeoJsonOf>)
    ->Name("BM_GeoJson")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<KmlWithViewerPins>)
    ->Name("BM_Kml")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<CsvOf>)->Name("BM_Csv")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
