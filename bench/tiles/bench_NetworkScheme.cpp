// One tile of the network picture through the program's URL scheme handler's path: the
// request parsed, the layer found by its key, the tile rendered and encoded on the render
// service's pool, and the answer delivered on the requesting (window's) thread, which
// blocks in its event loop meanwhile rather than spinning. 100 k bearings from 40 stations;
// the tile of zoom 8 that holds a station.
//
//   BM_SchemeTile/0   a tile not rendered before (a new service: empty cache)
//   BM_SchemeTile/1   the same tile again (from the cache)
#include "BenchNetwork.h"
#include "QtBenchMain.h"
#include "tiles/NetworkPicture.h"
#include "ui/map/NetworkTiles.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

void BM_SchemeTile(benchmark::State& state) {
    const TNetworkData data = MakeNetworkData(Network(40, 100000, 4), LengthMetres, 100000);
    const TNetworkLayers layers = MakeNetworkLayers(data, {}, {});
    // The tile of a station, where its lines start.
    const TBearingStation& station = data.Bearings->Stations().front();
    const TWorldPoint centre = WorldOf(station.Latitude, station.Longitude);
    const int zoom = 8;
    const QString path = TNetworkTiles::UrlTemplate(layers.Bearings->Key())
                             .mid(int(std::strlen("lodvar://map")))
                             .replace(QStringLiteral("{z}"), QString::number(zoom))
                             .replace(QStringLiteral("{x}"), QString::number(int(centre.X * 256)))
                             .replace(QStringLiteral("{y}"), QString::number(int(centre.Y * 256)));
    const bool cached = state.range(0) == 1;
    auto tiles = std::make_unique<TNetworkTiles>();
    tiles->Offer({layers.Bearings});
    QObject job;
    QByteArray png;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            tiles = std::make_unique<TNetworkTiles>();
            tiles->Offer({layers.Bearings});
            state.ResumeTiming();
        }
        bool answered = false;
        TNetworkTiles::Serve(path, &job, [&](const QByteArray& answer) {
            png = answer;
            answered = true;
        });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // What came back is a drawn tile, not an empty one.
    const QImage image = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    state.counters["png_bytes"] = double(png.size());
    state.counters["drawn_px"] = drawn;
}

BENCHMARK(BM_SchemeTile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
