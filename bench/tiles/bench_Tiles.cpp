// The raster engine on generated data held in memory: a network of 40 stations in the
// operating area reporting 1 M bearings of 200 km towards a few hundred emitters over a
// week, and 100 k intersections of a smaller set.
//
//   BM_Lines            the lines of the set at one length (once per set and length)
//   BM_LayerState       a new filter or time window: one pass over the bearings
//   BM_FirstView        every tile of a 1920 x 1080 view of the operating area (zoom 6.75,
//                       so tiles of zoom 7) rendered and PNG-encoded on 2 threads, cold cache
//   BM_ViewTiles        the same tiles one by one on one thread: median and slowest tile
//   BM_EncodeView       the PNG encoding of the view's tiles, on one thread
//   BM_Slider           a slide of the time window: new layer state, then the view again
//   BM_Intersections    the intersections of the 1 M bearings, computed
//   BM_DensityFirstView the density of 100 k intersections: the zoom's scale and the view
//   BM_LineIndex        a tile's query for its lines: the grid index against a plain scan
//   BM_ManyStations     the view of 1 M bearings from 2000 stations (many more lines)
//   BM_ExportView       the network picture's PNG export: the view's tiles of the bearings
//                       and the density composed at 1920 x 1080 and encoded, on one thread
#include "BenchNetwork.h"
#include "QtBenchMain.h"
#include "geo/DestinationPoint.h"
#include "tiles/BearingLayer.h"
#include "tiles/DensityLayer.h"
#include "tiles/NetworkExport.h"
#include "tiles/TileRenderService.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>

namespace {

const std::shared_ptr<const TBearingSet>& Million() {
    static const auto set = Network(40, 1000000, 1);
    return set;
}

std::vector<QRgb> Palette(size_t stations) {
    std::vector<QRgb> colours;
    for (size_t s = 0; s < stations; ++s)
        colours.push_back(QColor::fromHsv(int(s * 47 % 360), 200, 255).rgb());
    return colours;
}

std::shared_ptr<const TBearingLayer> Layer(const std::shared_ptr<const TBearingSet>& set,
                                           const std::shared_ptr<const TBearingLines>& lines,
                                           TLayerFilter filter = {}) {
    TBearingStyle style;
    style.StationColours = Palette(set->Stations().size());
    return std::make_shared<const TBearingLayer>(set, lines, std::move(filter), std::move(style));
}

// The tiles of zoom 7 under a 1920 x 1080 view fitted to the operating area: the map fits
// it at zoom 6.75 (its zoom step is a quarter) and shows tiles of the nearest zoom, scaled.
std::vector<TTileId> ViewTiles() {
    const int zoom = 7;
    const double scale = WorldPixels(zoom);
    const TWorldPoint ne = WorldOf(North, East);
    const TWorldPoint sw = WorldOf(South, West);
    const double cx = (ne.X + sw.X) / 2 * scale, cy = (ne.Y + sw.Y) / 2 * scale;
    const double factor = std::pow(2.0, 7 - 6.75);
    const double halfW = 1920 * factor / 2, halfH = 1080 * factor / 2;
    std::vector<TTileId> tiles;
    for (int y = int((cy - halfH) / 256); y <= int((cy + halfH - 1) / 256); ++y)
        for (int x = int((cx - halfW) / 256); x <= int((cx + halfW - 1) / 256); ++x)
            tiles.push_back({zoom, x, y});
    return tiles;
}

// Every tile of the view through a fresh service (cold cache) on two threads. The
// machine is shared, so the processor time of all threads is reported beside the
// benchmark's wall time.
void RenderView(const std::shared_ptr<const TRasterLayer>& layer, benchmark::State& state) {
    const std::clock_t start = std::clock();
    const std::vector<TTileId> tiles = ViewTiles();
    TTileRenderService service(256u << 20, 2);
    std::atomic<size_t> bytes{0};
    for (const TTileId& tile : tiles)
        service.Request(layer, tile, [&](const QByteArray& png) { bytes += size_t(png.size()); });
    service.WaitForDone();
    state.counters["tiles"] = double(tiles.size());
    state.counters["png_kB"] = double(bytes) / 1024;
    state.counters["cpu_ms_all_threads"] = 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC;
}

void BM_Lines(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<const TBearingLines>(*Million(), LengthMetres));
    const TBearingLines lines(*Million(), LengthMetres);
    state.counters["bytes"] = double(lines.ByteSize());
}

void BM_LayerState(benchmark::State& state) {
    const auto lines = std::make_shared<const TBearingLines>(*Million(), LengthMetres);
    qint64 from = 0;
    for (auto _ : state) {
        TLayerFilter filter;
        filter.Window = TLayerFilter::TWindow{from, from + 86400};
        filter.FadeFloor = 0.2f;
        benchmark::DoNotOptimize(Layer(Million(), lines, filter));
        from = (from + 3600) % (6 * 86400);
    }
    state.counters["bearings"] = double(Million()->Count());
    state.counters["set_bytes_per_bearing"] =
        double(Million()->ByteSize()) / double(Million()->Count());
}

void BM_FirstView(benchmark::State& state) {
    const auto lines = std::make_shared<const TBearingLines>(*Million(), LengthMetres);
    const auto layer = Layer(Million(), lines);
    for (auto _ : state)
        RenderView(layer, state);
    state.counters["lines"] = double(layer->Summary().Lines);
}

void BM_ViewTiles(benchmark::State& state) {
    const auto lines = std::make_shared<const TBearingLines>(*Million(), LengthMetres);
    const auto layer = Layer(Million(), lines);
    const std::vector<TTileId> tiles = ViewTiles();
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (const TTileId& tile : tiles) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(layer->Render(tile));
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_tile_ms"] = ms[ms.size() / 2];
    state.counters["slowest_tile_ms"] = ms.back();
}

void BM_EncodeView(benchmark::State& state) {
    const auto lines = std::make_shared<const TBearingLines>(*Million(), LengthMetres);
    const auto layer = Layer(Million(), lines);
    std::vector<QImage> images;
    for (const TTileId& tile : ViewTiles())
        images.push_back(layer->Render(tile).Image);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QImage& image : images)
            bytes += size_t(TTileRenderService::EncodePng(image).size());
    }
    state.counters["png_kB"] = double(bytes) / 1024;
}

// Each step of the slider makes the next layer from the last one's lines.
void BM_Slider(benchmark::State& state) {
    std::shared_ptr<const TBearingLayer> layer =
        Layer(Million(), std::make_shared<const TBearingLines>(*Million(), LengthMetres));
    qint64 from = 0;
    for (auto _ : state) {
        TLayerFilter filter;
        filter.Window = TLayerFilter::TWindow{from, from + 2 * 86400};
        filter.FadeFloor = 0.2f;
        layer = Layer(Million(), layer->Lines(), filter);
        RenderView(layer, state);
        from = (from + 3600) % (5 * 86400);
    }
}

void BM_Intersections(benchmark::State& state) {
    size_t count = 0;
    for (auto _ : state)
        count = TIntersectionSet(Million(), 50'000'000).Count();
    state.counters["intersections"] = double(count);
}

const std::shared_ptr<const TIntersectionSet>& HundredThousand() {
    static const auto fixes =
        std::make_shared<const TIntersectionSet>(Network(40, 60000, 2), 100000);
    return fixes;
}

void BM_DensityFirstView(benchmark::State& state) {
    for (auto _ : state)
        RenderView(std::make_shared<const TDensityLayer>(HundredThousand(), TLayerFilter{}), state);
    state.counters["intersections"] = double(HundredThousand()->Count());
    state.counters["bytes_per_intersection"] =
        double(HundredThousand()->ByteSize()) / double(HundredThousand()->Count());
}

// The index against a scan of every line's extent, for the tiles of the view at zooms
// 7 and 10.
void BM_LineIndex(benchmark::State& state) {
    const bool grid = state.range(0) == 1;
    const int zoom = int(state.range(1));
    const TBearingLines lines(*Million(), LengthMetres);
    std::vector<TWorldRect> boxes;
    std::vector<size_t> numbers;
    {
        const TWorldRect all{-1, -1, 2, 2};
        lines.Query(all, [&](size_t line) { numbers.push_back(line); });
        std::vector<TPixelPoint> trace;
        for (const size_t line : numbers) {
            lines.Trace(line, 12, trace);
            TWorldRect box{2, 2, -1, -1};
            for (const TPixelPoint& p : trace)
                box = {std::min(box.X0, p.X), std::min(box.Y0, p.Y), std::max(box.X1, p.X),
                       std::max(box.Y1, p.Y)};
            boxes.push_back({box.X0 / WorldPixels(12), box.Y0 / WorldPixels(12),
                             box.X1 / WorldPixels(12), box.Y1 / WorldPixels(12)});
        }
    }
    std::vector<TTileId> tiles;
    for (TTileId t : ViewTiles())
        for (int dy = 0; dy < (1 << (zoom - 7)); ++dy)
            for (int dx = 0; dx < (1 << (zoom - 7)); ++dx)
                tiles.push_back({zoom, (t.X << (zoom - 7)) + dx, (t.Y << (zoom - 7)) + dy});
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const TTileId& t : tiles) {
            const TWorldRect p = TilePixelRect(t);
            const double s = WorldPixels(zoom);
            const TWorldRect r{p.X0 / s, p.Y0 / s, p.X1 / s, p.Y1 / s};
            if (grid)
                lines.Query(r, [&](size_t) { ++found; });
            else
                for (const TWorldRect& b : boxes)
                    found += b.X0 <= r.X1 && r.X0 <= b.X1 && b.Y0 <= r.Y1 && r.Y0 <= b.Y1;
        }
    }
    state.counters["queries"] = double(tiles.size());
    state.counters["lines_found"] = double(found);
}

void BM_ManyStations(benchmark::State& state) {
    static const auto set = Network(2000, 1000000, 3);
    const auto lines = std::make_shared<const TBearingLines>(*set, LengthMetres);
    const auto layer = Layer(set, lines);
    for (auto _ : state)
        RenderView(layer, state);
    state.counters["lines"] = double(layer->Summary().Lines);
}

void BM_ExportView(benchmark::State& state) {
    const auto lines = std::make_shared<const TBearingLines>(*Million(), LengthMetres);
    const std::vector<std::shared_ptr<const TRasterLayer>> layers{
        Layer(Million(), lines),
        std::make_shared<const TDensityLayer>(HundredThousand(), TLayerFilter{})};
    const TMapViewport view{{(North + South) / 2, (East + West) / 2}, 6.75, 1920, 1080};
    size_t bytes = 0;
    for (auto _ : state)
        bytes = size_t(TTileRenderService::EncodePng(ComposeView(layers, view)).size());
    state.counters["png_kB"] = double(bytes) / 1024;
}

BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slider)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Intersections)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DensityFirstView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineIndex)
    ->Args({0, 7})
    ->Args({1, 7})
    ->Args({0, 10})
    ->Args({1, 10})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyStations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
