// Pan and zoom over the network picture of a million bearings with the density of their
// intersections, on a 1920 x 1080 map page, as the operator moves it: what the window's
// thread feels (the longest time its event loop went without turning while the page moved
// and asked for tiles; the target is 50 ms) and the time until each move's tiles had all
// loaded. The tiles are rendered on the render service's threads; the window's thread only
// parses requests and hands out PNGs. Run it under Xvfb with the browser-engine variables
// of the README's test command.
//
// Beside it, in the same run, the controls: a second of nothing (what the machine's load
// alone does to the loop) and the same moves over the base map alone (the browser's own
// share).
//
//   BM_PanAndZoom   the first full view, then twelve moves: pans, zooms in to a station and
//                   out again
#include "BenchNetwork.h"
#include "BenchPage.h"
#include "QtBenchMain.h"
#include "tiles/NetworkPicture.h"
#include "ui/map/NetworkPage.h"
#include "ui/map/NetworkTiles.h"
#include "ui/map/WebMap.h"
#include "ui/map/WebMapView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

// The longest gap between two turns of this thread's event loop since the last Reset, in
// milliseconds: a timer due every millisecond notes how late each of its calls came.
class TLoopWatch {
public:
    TLoopWatch() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongestMs = std::max(FLongestMs, double(FSince.nsecsElapsed()) / 1e6);
            FSince.restart();
        });
        FSince.start();
        FTimer.start();
    }
    void Reset() {
        FLongestMs = 0;
        FSince.restart();
    }
    double LongestMs() const { return FLongestMs; }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    double FLongestMs = 0;
};

void BM_PanAndZoom(benchmark::State& state) {
    const TNetworkData data = MakeNetworkData(Network(40, 1000000, 4), LengthMetres, 100000);
    TNetworkChoice choice;
    choice.Density = true;
    const TNetworkLayers layers = MakeNetworkLayers(data, choice, {});
    const TBearingStation& station = data.Bearings->Stations().front();

    TWebMap map;
    map.SetHomeArea({North, East}, {South, West});
    std::unique_ptr<TNetworkTiles> tiles; // a new one (an empty cache) for each iteration
    TNetworkPage page;
    // The state the page has, sent again when it (re)connects.
    QString shown = QStringLiteral("{\"layers\": [], \"legend\": null}");
    QObject::connect(&page, &TNetworkPage::Ready, [&] { emit page.state(shown); });
    const auto show = [&](const QString& json) {
        shown = json;
        emit page.state(json);
    };
    TWebMapView view(map, QString());
    view.OfferToPage(QStringLiteral("lodvarNetwork"), page);
    view.setGeometry(0, 0, 1920, 1080);
    view.show();
    WaitForPage([&map] { return map.PageLoaded(); });

    // Every tile of the view in: the layers are on and none is loading.
    const auto allIn = [&view] {
        return EvalInPage(*view.page(),
                          QStringLiteral("(() => { const n = window.lodvarPage.network;"
                                         " return !!n && n.layers().length === 2 &&"
                                         " !n.loading(); })()"))
            .toBool();
    };
    const QString move = QStringLiteral("(() => { const m = window.lodvarPage.map; %1; })()");
    const QStringList moves = {
        QStringLiteral("m.panBy([500, 250], {animate: false})"),
        QStringLiteral("m.panBy([-900, 100], {animate: false})"),
        QStringLiteral("m.setView([%1, %2], m.getZoom() + 1, {animate: false})")
            .arg(station.Latitude)
            .arg(station.Longitude),
        QStringLiteral("m.setZoom(m.getZoom() + 1, {animate: false})"),
        QStringLiteral("m.setZoom(m.getZoom() + 1, {animate: false})"),
        QStringLiteral("m.panBy([300, -300], {animate: false})"),
        QStringLiteral("m.setZoom(m.getZoom() + 2, {animate: false})"),
        QStringLiteral("m.panBy([-400, 200], {animate: false})"),
        QStringLiteral("m.setZoom(m.getZoom() - 2, {animate: false})"),
        QStringLiteral("m.setZoom(m.getZoom() - 1, {animate: false})"),
        QStringLiteral("m.setZoom(m.getZoom() - 1, {animate: false})"),
        QStringLiteral("m.panBy([700, 0], {animate: false})"),
    };

    // The moves from the first view, each until its frame is drawn and, with the network
    // shown, every tile of it is in: the longest block and the mean and slowest move.
    TLoopWatch watch;
    struct TMoves {
        double LongestBlockMs = 0, MeanMs = 0, SlowestMs = 0;
    };
    const auto frameDrawn = [&view] {
        EvalInPage(*view.page(), QStringLiteral("(() => { window.benchFrame = false;"
                                                " requestAnimationFrame(() => setTimeout(() =>"
                                                " { window.benchFrame = true; }, 0)); })()"));
        WaitForPage([&view] {
            return EvalInPage(*view.page(), QStringLiteral("window.benchFrame")).toBool();
        });
    };
    const auto home = [&] {
        EvalInPage(*view.page(), move.arg(QStringLiteral("m.fitBounds([[%1, %2], [%3, %4]],"
                                                         " {animate: false})")
                                              .arg(South)
                                              .arg(West)
                                              .arg(North)
                                              .arg(East)));
        frameDrawn();
    };
    const auto runMoves = [&](bool network) {
        TMoves out;
        for (const QString& step : moves) {
            watch.Reset();
            const auto from = std::chrono::steady_clock::now();
            EvalInPage(*view.page(), move.arg(step));
            frameDrawn();
            if (network)
                WaitForPage(allIn);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
                    .count();
            out.SlowestMs = std::max(out.SlowestMs, took);
            out.MeanMs += took / double(moves.size());
            out.LongestBlockMs = std::max(out.LongestBlockMs, watch.LongestMs());
        }
        return out;
    };

    double idleBlockMs = 0, firstViewMs = 0, firstViewBlockMs = 0;
    TMoves base, ours;
    for (auto _ : state) {
        // What the machine's load alone does to the loop: a second of nothing.
        watch.Reset();
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
        idleBlockMs = std::max(idleBlockMs, watch.LongestMs());
        // The page alone (base map, no network picture): the browser's own share.
        home();
        const TMoves b = runMoves(false);
        base = {std::max(base.LongestBlockMs, b.LongestBlockMs), b.MeanMs,
                std::max(base.SlowestMs, b.SlowestMs)};

        home();
        tiles = std::make_unique<TNetworkTiles>(); // an empty cache
        tiles->Offer({layers.Density, layers.Bearings});
        watch.Reset();
        const auto start = std::chrono::steady_clock::now();
        show(QStringLiteral("{\"layers\": [[\"%1\", 0.8], [\"%2\", 1]], \"legend\": null}")
                 .arg(TNetworkTiles::UrlTemplate(layers.Density->Key()),
                      TNetworkTiles::UrlTemplate(layers.Bearings->Key())));
        WaitForPage(allIn);
        firstViewMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        firstViewBlockMs = std::max(firstViewBlockMs, watch.LongestMs());
        const TMoves o = runMoves(true);
        ours = {std::max(ours.LongestBlockMs, o.LongestBlockMs), o.MeanMs,
                std::max(ours.SlowestMs, o.SlowestMs)};
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        show(QStringLiteral("{\"layers\": [], \"legend\": null}"));
        tiles.reset();
    }
    state.counters["bearings"] = double(data.Bearings->Count());
    state.counters["idle_block_ms"] = idleBlockMs;
    state.counters["first_view_ms"] = firstViewMs;
    state.counters["first_view_block_ms"] = firstViewBlockMs;
    state.counters["base_move_ms"] = base.MeanMs;
    state.counters["base_block_ms"] = base.LongestBlockMs;
    state.counters["mean_move_ms"] = ours.MeanMs;
    state.counters["slowest_move_ms"] = ours.SlowestMs;
    state.counters["longest_block_ms"] = ours.LongestBlockMs;
}
BENCHMARK(BM_PanAndZoom)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
