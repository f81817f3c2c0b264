// Tiles of a local archive on the map page, from an archive of more than 10 000 tiles (the
// demo's graticule over the operating area at zoom levels 3 to 11, drawn once into the
// build tree and reused):
//   - Lookup: one tile read from the archive (TMbTiles::Tile), as the layer's reading
//     thread does it.
//   - ServedToPage: a batch of 256 tiles the page has not seen, asked for as images at
//     once, until every one has decoded: tiles per second through the whole path (request,
//     handler, archive, decode).
//   - FullView: a 1920 x 1080 map view moved to a part of the area it has not shown, until
//     the archive layer reports every tile of the view loaded.
// Run under an X server with a screen of at least 1920 x 1080:
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench/map/bench_MapTiles
#include "tools/DemoTiles.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/WebMapView.h"

#include "BenchPage.h"

#include <QApplication>
#include <QFile>
#include <QWebEnginePage>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int DeepestZoom = 11;

// Runs a script that calls done(value) some time later; returns the value.
QVariant Await(QWebEnginePage& page, const QString& body) {
    EvalInPage(page, QStringLiteral("window.benchResult = undefined; ((done) => { %1 })((v) => {"
                                    " window.benchResult = v; }); 0")
                         .arg(body));
    QVariant value;
    WaitForPage([&] {
        value = EvalInPage(page, QStringLiteral("window.benchResult === undefined ? null :"
                                                " window.benchResult"));
        return !value.isNull();
    });
    return value;
}

// The archive, drawn at the first run (about a minute) and kept beside the benchmark.
QString ArchiveFile() {
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/bench.mbtiles");
    if (!QFile::exists(file)) {
        TDemoTiles tiles = DemoOperatingAreaTiles();
        tiles.MaxZoom = DeepestZoom;
        std::fprintf(stderr, "drawing %s once...\n", qPrintable(file));
        WriteDemoTiles(file, tiles);
    }
    return file;
}

struct TSetUp {
    TDemoTiles Area = DemoOperatingAreaTiles();
    TTileSpan Columns = TileColumnsOf(Area.Bounds, DeepestZoom);
    TTileSpan Rows = TileRowsOf(Area.Bounds, DeepestZoom);
    TMbTilesLayer Layer{std::make_unique<TMbTiles>(ArchiveFile())};
    TMbTiles Archive{ArchiveFile()}; // the layer's own is read on the layer's thread
    TWebMap Map;
    std::unique_ptr<TWebMapView> View;

    TSetUp() {
        View = std::make_unique<TWebMapView>(Map, QString());
        View->setGeometry(0, 0, 1920, 1080);
        View->show();
        WaitForPage([this] { return Map.PageLoaded(); });
        Map.SetTileArchive(Layer.MapLayer());
    }
    int TileCount() const {
        return (Columns.Last - Columns.First + 1) * (Rows.Last - Rows.First + 1);
    }
};
TSetUp* GSetUp = nullptr;

void BM_Lookup(benchmark::State& state) {
    TSetUp& s = *GSetUp;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> column(s.Columns.First, s.Columns.Last);
    std::uniform_int_distribution<int> row(s.Rows.First, s.Rows.Last);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray tile = s.Archive.Tile(DeepestZoom, column(random), row(random));
        bytes += tile.size();
        benchmark::DoNotOptimize(tile);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMicrosecond);

// Tiles of the deepest level in reading order, each batch new to the page.
void BM_ServedToPage(benchmark::State& state) {
    TSetUp& s = *GSetUp;
    QWebEnginePage& page = *s.View->page();
    const QString base = s.Layer.MapLayer().UrlTemplate.section(QStringLiteral("/{z}"), 0, 0);
    constexpr int Batch = 256;
    int next = 0;
    for (auto _ : state) {
        QStringList urls;
        for (int i = 0; i < Batch; ++i, ++next) {
            const int width = s.Columns.Last - s.Columns.First + 1;
            const int x = s.Columns.First + next % width;
            const int y = s.Rows.First + (next / width) % (s.Rows.Last - s.Rows.First + 1);
            urls << QStringLiteral("'%1/%2/%3/%4'").arg(base).arg(DeepestZoom).arg(x).arg(y);
        }
        const double ms =
            Await(page, QStringLiteral("const t = performance.now(); let left = %1;"
                                       " for (const u of [%2]) { const i = new Image();"
                                       " i.onload = i.onerror = () => { if (--left === 0)"
                                       " done(performance.now() - t); }; i.src = u; }")
                            .arg(Batch)
                            .arg(urls.join(u',')))
                .toDouble();
        state.SetIterationTime(ms / 1000);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_ServedToPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Views stepped over the area so that each one's tiles are new to the page.
void BM_FullView(benchmark::State& state) {
    TSetUp& s = *GSetUp;
    QWebEnginePage& page = *s.View->page();
    int view = 0;
    double tiles = 0;
    for (auto _ : state) {
        const int across = (s.Columns.Last - s.Columns.First + 1) / 9;
        const double column = s.Columns.First + 4.5 + 9 * (view % across);
        const double row = s.Rows.First + 3 + 6 * (view / across);
        ++view;
        const double n = std::ldexp(1.0, DeepestZoom);
        const double lng = column / n * 360 - 180;
        const double lat = std::atan(std::sinh(M_PI * (1 - 2 * row / n))) * 180 / M_PI;
        const QVariantList result =
            Await(page, QStringLiteral("const p = window.lodvarPage, a = p.archive(),"
                                       " t = performance.now();"
                                       " a.once('load', () => done([performance.now() - t,"
                                       " p.map.getPane('archive').querySelectorAll("
                                       "'img.leaflet-tile-loaded').length]));"
                                       " p.map.setView([%1, %2], %3, {animate: false});")
                            .arg(lat, 0, 'g', 12)
                            .arg(lng, 0, 'g', 12)
                            .arg(DeepestZoom))
                .toList();
        state.SetIterationTime(result.value(0).toDouble() / 1000);
        tiles += result.value(1).toDouble();
    }
    state.counters["tiles"] = tiles / double(state.iterations());
}
BENCHMARK(BM_FullView)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSetUp setUp;
    GSetUp = &setUp;
    std::printf("archive: %d tiles at zoom %d alone\n", setUp.TileCount(), DeepestZoom);
    benchmark::RunSpecifiedBenchmarks();
    GSetUp = nullptr;
    benchmark::Shutdown();
    return 0;
}
