// A thousand redraws of a 46-bearing command on the map page, with info boxes, station
// colours and labels: the page's JavaScript heap and its element count before and after,
// each read after a full collection. The page gets the program's own two messages (all 46
// rows, then 2 of them) in turn, a frame drawn after every ten, as an operator toggling
// the selection would cause. Run it under Xvfb with the browser-engine variables of the
// README's test command.
#include "FixtureGrid.h"
#include "data/uDMQueries.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/WebMapView.h"

#include "BenchPage.h"
#include "QtBenchMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// The collector must be callable and the heap figures exact before the engine starts.
const bool GcFlags = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --js-flags=--expose-gc --enable-precise-memory-info";
    return qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}();

struct TPageFigures {
    double HeapBytes;
    int Elements; // outside the base map's tile pane, whose tiles follow the network
};

// Leaflet takes a closed label out of the document 200 ms after it fades: the figures are
// read once that has passed.
TPageFigures Measure(QWebEnginePage& page) {
    const QDeadlineTimer fade(400);
    WaitForPage([&fade] { return fade.hasExpired(); });
    const QJsonObject o =
        QJsonDocument::fromJson(
            EvalInPage(
                page,
                QStringLiteral("(() => { gc(); return JSON.stringify({heap:"
                               " performance.memory.usedJSHeapSize, nodes:"
                               " document.querySelectorAll('*:not(.leaflet-tile-pane *)').length});"
                               " })()"))
                .toString()
                .toUtf8())
            .object();
    return {o[QStringLiteral("heap")].toDouble(), o[QStringLiteral("nodes")].toInt()};
}

// Sends n redraws from inside the page (the messages as the program sent them, without
// their sequence numbers) and waits until the last is drawn.
void Redraw(QWebEnginePage& page, int n) {
    EvalInPage(page,
               QStringLiteral(
                   "(window.redrawn = -1, (async () => { const texts = window.redraws.map((m) =>"
                   " { const c = Object.assign({}, m); delete c.seq; return JSON.stringify(c); });"
                   " for (let i = 0; i < %1; ++i) { window.lodvarPage.receive(texts[i % 2]);"
                   " if (i % 10 === 9) await new Promise((r) => requestAnimationFrame(r)); }"
                   " window.redrawn = %1; })(), 0)")
                   .arg(n));
    WaitForPage([&] { return EvalInPage(page, QStringLiteral("window.redrawn")).toInt() == n; });
}

void BM_Redraws(benchmark::State& state) {
    const int redraws = static_cast<int>(state.range(0));
    TWebMap map;
    TWebMapView view(map, QString());
    view.setGeometry(0, 0, 1000, 700);
    view.show();
    WaitForPage([&] { return map.PageLoaded(); });

    TDMQueries dm; // its units query is never opened: the unit toggle is off
    TFixtureGrid lodvars, intersections;
    TMapOverlays overlays(
        map, *dm.qUnits, lodvars, intersections, [] { return false; }, [] { return true; });
    overlays.edLodvarDistPropertiesEditValueChanged(150000);
    overlays.SetStationColorsEnabled(true);
    for (int i = 0; i < 46; ++i) {
        lodvars.Rows.append(
            {{QStringLiteral("id"), i + 1},
             {QStringLiteral("unit_x_coord"), 46 + (i % 9)},
             {QStringLiteral("unit_y_coord"), 24 + (i * 7) % 23},
             {QStringLiteral("lodvar"), (i * 37) % 360},
             {QStringLiteral("arm_name"), QStringLiteral("АРМ-%1").arg(i % 12)},
             {QStringLiteral("note"), QStringLiteral("примітка %1 ").arg(i).repeated(3)}});
        lodvars.Selected.append(i);
    }
    QByteArray last;
    QObject::connect(&map, &TWebMap::BatchReady, &map,
                     [&last](const QByteArray& batch) { last = batch; });
    const auto drawn = [&] {
        const int seq = map.LastBatch();
        WaitForPage([&] { return view.DrawnBatch() >= seq; });
        return last;
    };
    overlays.tvLodvarsSelectionChanged();
    const QByteArray all = drawn();
    lodvars.Selected = {0, 1};
    overlays.tvLodvarsSelectionChanged();
    const QByteArray two = drawn();
    EvalInPage(*view.page(), QStringLiteral("(window.redraws = [%1, %2], 0)")
                                 .arg(QString::fromUtf8(all), QString::fromUtf8(two)));

    Redraw(*view.page(), 20); // the page's own caches warm up
    const TPageFigures before = Measure(*view.page());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Redraw(*view.page(), redraws);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    const TPageFigures after = Measure(*view.page());
    state.counters["heap_before_MB"] = before.HeapBytes / 1048576.0;
    state.counters["heap_growth_MB"] = (after.HeapBytes - before.HeapBytes) / 1048576.0;
    state.counters["elements_growth"] = after.Elements - before.Elements;
    state.counters["ms_per_redraw"] = 1000.0 * seconds / redraws;
}

BENCHMARK(BM_Redraws)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
