// Drawing selected bearings on the map page, beside a plain Leaflet page in the same browser
// that adds the same markers and lines itself (same points, icon and canvas renderer).
//
// Ours: from the bearings' selection change (TMapOverlays::tvLodvarsSelectionChanged) until
// the page reports the batch drawn. Plain: from the call of its draw() until it reports the
// same. Also the frame after a pan of each page once drawn. Prints the time ratios at the
// end. Run it under Xvfb with the browser-engine variables of the README's test command.
//
// The sizes around 2 s of the vector path (BM_MapPage/lines, 2000 to 5000 bearings) set the
// threshold of large selections; BM_MapPageRaster is the same selection with that addition
// on, from the selection change until the page reports every tile of the raster in view
// loaded. BM_NetworkPicture is the network view's raster of the same lines, from the set
// in memory (as its reader leaves it) through its lines and layers until the page reports
// its tiles loaded. The ratios at the end set each against the plain page and the vector
// path of the same size in the same run.
#include "FixtureGrid.h"
#include "data/uDMQueries.h"
#include "tiles/NetworkPicture.h"
#include "ui/forms/NetworkTexts.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/NetworkPage.h"
#include "ui/map/NetworkTiles.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMapView.h"

#include "BenchPage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr double DistanceMetres = 200000;

// Forty stations spread over the operating area (a network has tens, not one per bearing),
// bearings all round; the same for every run.
constexpr int Stations = 40;
struct TBearing {
    double Lat, Lng;
    int Bearing;
    QString Title;
};
std::vector<TBearing> MakeBearings(int count) {
    std::vector<TBearing> out;
    quint32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    std::vector<std::pair<double, double>> stations;
    for (int s = 0; s < Stations; ++s)
        stations.emplace_back(45.5 + (next() % 9000) / 1000.0, 24.0 + (next() % 23000) / 1000.0);
    for (int i = 0; i < count; ++i) {
        const auto [lat, lng] = stations[size_t(i % Stations)];
        const int bearing = static_cast<int>(next() % 360);
        out.push_back({lat, lng, bearing,
                       QStringLiteral("АРМ-%1 | Пеленг:%2 | ").arg(i % Stations).arg(bearing)});
    }
    return out;
}

class TBenchBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int Drawn = 0;
    bool Ready = false;
public slots:
    void ready() { Ready = true; }
    void drawn() { ++Drawn; }
};

struct TPages {
    TWebMap Map;
    std::unique_ptr<TWebMapView> Ours;
    std::unique_ptr<QWebEngineView> Plain;
    TBenchBridge Bridge;
    TDMQueries Dm; // its units query is never opened: the unit toggle is off
    TFixtureGrid Lodvars, Intersections;
    bool ShowInfo = false;
    std::unique_ptr<TMapOverlays> Overlays;
    TNetworkPage Network; // the network view's end of the page, as "lodvarNetwork"
    TNetworkTiles NetworkTiles;
    std::vector<TBearing> Bearings;
    int Loaded = -1; // count of bearings loaded into the grid and the plain page

    TPages() {
        Ours = std::make_unique<TWebMapView>(Map, QString());
        Ours->setGeometry(0, 0, 790, 900);
        Ours->show();
        // The page learns of the channel's objects as it loads: the raster's goes on first.
        Overlays = std::make_unique<TMapOverlays>(
            Map, *Dm.qUnits, Lodvars, Intersections, [] { return false; },
            [this] { return ShowInfo; });
        Overlays->edLodvarDistPropertiesEditValueChanged(DistanceMetres);
        Ours->page()->webChannel()->registerObject(QStringLiteral("lodvarSelection"),
                                                   &Overlays->SelectionRaster().Page());
        Ours->OfferToPage(QStringLiteral("lodvarNetwork"), Network);
        Plain = std::make_unique<QWebEngineView>();
        auto* page = new QWebEnginePage(TWebMapView::Profile(), Plain.get());
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("benchBridge"), &Bridge);
        page->setWebChannel(channel);
        Plain->setPage(page);
        Plain->setGeometry(800, 0, 790, 900);
        Plain->show();
        page->load(QUrl(QStringLiteral("lodvar://map/bench/baseline.html")));
        WaitForPage([this] { return Map.PageLoaded(); });

        WaitForPage([this] { return Bridge.Ready; });
    }

    void Load(int count) {
        if (Loaded == count) {
            return;
        }
        Lodvars.Rows.clear();
        Lodvars.Selected.clear();
        QJsonArray plain;
        Bearings = MakeBearings(count);
        for (int i = 0; i < count; ++i) {
            const TBearing& b = Bearings[static_cast<size_t>(i)];
            Lodvars.Rows.append(
                {{QStringLiteral("unit_x_coord"), b.Lat},
                 {QStringLiteral("unit_y_coord"), b.Lng},
                 {QStringLiteral("lodvar"), b.Bearing},
                 {QStringLiteral("arm_name"), QStringLiteral("АРМ-%1").arg(i % Stations)},
                 {QStringLiteral("note"), QString()}});
            Lodvars.Selected.append(i);
            const TCoordinate end = DestinationPoint({b.Lat, b.Lng}, b.Bearing, DistanceMetres);
            plain.append(QJsonArray{b.Lat, b.Lng, end.Latitude, end.Longitude, b.Title});
        }
        EvalInPage(*Plain->page(), QStringLiteral("bench.load(%1)")
                                       .arg(QString::fromUtf8(
                                           QJsonDocument(plain).toJson(QJsonDocument::Compact))));
        Loaded = count;
    }

    // Waits until the page has drawn what it was sent: taking a previous picture off the
    // page (10,000 vector lines take it a second) is no part of the next one's first view.
    void SettlePage() {
        const int seq = Map.LastBatch();
        TSelectionRaster& raster = Overlays->SelectionRaster();
        const QStringList shown{raster.Shown() ? TNetworkTiles::UrlTemplate(raster.Layer()->Key())
                                               : QString()};
        WaitForPage([&] {
            return Ours->DrawnBatch() >= seq &&
                   raster.Page().LoadedLayers() == (raster.Shown() ? shown : QStringList());
        });
    }

    // Milliseconds of the frame after a pan, measured in the page.
    static double PanMs(QWebEnginePage& page, const QString& mapExpression) {
        EvalInPage(page,
                   QStringLiteral("(() => { window.panMs = undefined; const t = performance.now();"
                                  " %1.panBy([300, 150], {animate: false});"
                                  " requestAnimationFrame(() => setTimeout(() =>"
                                  " { window.panMs = performance.now() - t; }, 0)); })()")
                       .arg(mapExpression));
        QVariant ms;
        WaitForPage([&] {
            ms = EvalInPage(page, QStringLiteral("window.panMs === undefined ? -1 : window.panMs"));
            return ms.toDouble() >= 0;
        });
        return ms.toDouble();
    }
};

// Each first view starts from an idle page, as an operator's click does: the page and the
// compositor finish the previous picture's frames before the clock starts.
void SettleMachine() {
    const QDeadlineTimer idle(300);
    WaitForPage([&idle] { return idle.hasExpired(); });
}

TPages* GPages = nullptr;
std::map<std::string, double> GMeanSeconds;

void Record(benchmark::State& state, const std::string& name, double total) {
    GMeanSeconds[name + "/" + std::to_string(state.range(0))] =
        total / static_cast<double>(state.iterations());
}

void BM_MapPage(benchmark::State& state, bool infoBoxes) {
    TPages& p = *GPages;
    p.Load(static_cast<int>(state.range(0)));
    p.ShowInfo = infoBoxes;
    double total = 0;
    for (auto _ : state) {
        SettleMachine();
        const auto start = std::chrono::steady_clock::now();
        p.Overlays->tvLodvarsSelectionChanged();
        const int seq = p.Map.LastBatch();
        WaitForPage([&] { return p.Ours->DrawnBatch() >= seq; });
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    p.ShowInfo = false;
    Record(state, infoBoxes ? "ours+info" : "ours", total);
    state.counters["pan_ms"] = TPages::PanMs(*p.Ours->page(), QStringLiteral("lodvarPage.map"));
}

void BM_MapPageRaster(benchmark::State& state) {
    TPages& p = *GPages;
    p.Load(static_cast<int>(state.range(0)));
    p.Overlays->SetRasterThreshold(0);
    p.Overlays->SetRasterForLargeSelections(true);
    p.SettlePage();
    double total = 0;
    double window = 0; // of it, on the window's thread before the page's part begins
    double batch = 0;  // until the page has drawn the redraw's markers
    for (auto _ : state) {
        SettleMachine();
        const auto start = std::chrono::steady_clock::now();
        p.Overlays->tvLodvarsSelectionChanged();
        window += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int seq = p.Map.LastBatch();
        const QStringList url{
            TNetworkTiles::UrlTemplate(p.Overlays->SelectionRaster().Layer()->Key())};
        const TNetworkPage& page = p.Overlays->SelectionRaster().Page();
        WaitForPage([&] { return p.Ours->DrawnBatch() >= seq; });
        batch += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WaitForPage([&] { return page.LoadedLayers() == url; });
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    Record(state, "raster", total);
    state.counters["window_ms"] = window * 1000 / static_cast<double>(state.iterations());
    state.counters["batch_ms"] = batch * 1000 / static_cast<double>(state.iterations());
    state.counters["pan_ms"] = TPages::PanMs(*p.Ours->page(), QStringLiteral("lodvarPage.map"));
    // Off without drawing the selection as vector lines (minutes at 100,000): the empty
    // intersections view goes first.
    p.Overlays->tvIntersectionsSelectionChanged();
    p.Overlays->SetRasterForLargeSelections(false);
    p.SettlePage();
}

// The same lines as the network view draws them: a set of the bearings (each its own
// command, so no intersections), 40 stations in their palette colours.
std::shared_ptr<const TBearingSet> NetworkSetOf(const std::vector<TBearing>& bearings) {
    TBearingSetBuilder builder;
    std::map<std::pair<double, double>, int> stations;
    for (size_t i = 0; i < bearings.size(); ++i) {
        const TBearing& b = bearings[i];
        auto [at, added] = stations.emplace(std::pair{b.Lat, b.Lng}, 0);
        if (added)
            at->second =
                builder.AddStation(qint32(stations.size()),
                                   QStringLiteral("АРМ-%1").arg(stations.size()), b.Lat, b.Lng);
        builder.AddBearing(qint32(i), qint32(i), at->second, b.Bearing, qint64(i), 0);
    }
    return builder.Finish();
}

void BM_NetworkPicture(benchmark::State& state) {
    TPages& p = *GPages;
    p.Load(static_cast<int>(state.range(0)));
    p.Overlays->ClearMapOverlays(); // the selection's items off the map
    p.SettlePage();
    double total = 0;
    for (auto _ : state) {
        SettleMachine();
        const std::shared_ptr<const TBearingSet> set = NetworkSetOf(p.Bearings);
        const auto start = std::chrono::steady_clock::now();
        const TNetworkData data = MakeNetworkData(set, DistanceMetres, 1000000);
        TBearingStyle style;
        for (const TBearingStation& station : set->Stations())
            style.StationColours.push_back(
                RgbOf(StationColor(StationKey({station.Latitude, station.Longitude}))));
        const TNetworkLayers layers = MakeNetworkLayers(data, TNetworkChoice{}, style);
        p.NetworkTiles.Offer({layers.Bearings, layers.Density});
        emit p.Network.state(QString::fromUtf8(
            NetworkStateJson(layers, TNetworkChoice{}, p.Network.View().TileZoom())));
        const QStringList url{TNetworkTiles::UrlTemplate(layers.Bearings->Key())};
        WaitForPage([&] { return p.Network.LoadedLayers() == url; });
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    p.NetworkTiles.Offer({});
    emit p.Network.state(QString::fromUtf8(NetworkStateJson({}, TNetworkChoice{}, 0)));
    WaitForPage([&] { return p.Network.LoadedLayers().isEmpty(); });
    Record(state, "network", total);
}

void BM_PlainLeaflet(benchmark::State& state) {
    TPages& p = *GPages;
    p.Load(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        SettleMachine();
        const int before = p.Bridge.Drawn;
        const auto start = std::chrono::steady_clock::now();
        p.Plain->page()->runJavaScript(QStringLiteral("bench.draw()"));
        WaitForPage([&] { return p.Bridge.Drawn > before; });
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    Record(state, "plain", total);
    state.counters["pan_ms"] = TPages::PanMs(*p.Plain->page(), QStringLiteral("benchMap"));
}

// Each size: the plain page, then ours, alternating, so that both see the same browser state.
BENCHMARK(BM_PlainLeaflet)
    ->Arg(1000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapPage, lines, false)
    ->Arg(1000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Where the vector path passes 2 s.
BENCHMARK_CAPTURE(BM_MapPage, lines, false)
    ->Arg(2000)
    ->Arg(3000)
    ->Arg(4000)
    ->Arg(5000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPageRaster)
    ->Arg(3000)
    ->Arg(50000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// At 10,000: the plain page, the vector path, then both rasters.
BENCHMARK(BM_PlainLeaflet)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapPage, lines, false)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapPage, info_boxes, true)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPageRaster)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPicture)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The rasters first: the plain page and the vector path may take minutes at this size.
BENCHMARK(BM_MapPageRaster)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPicture)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapPage, lines, false)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLeaflet)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPages pages;
    GPages = &pages;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nTime ratio to the plain Leaflet page and to the vector path (mean of the "
                "iterations):\n");
    for (const char* size : {"1000", "10000", "100000"}) {
        const auto plain = GMeanSeconds.find(std::string("plain/") + size);
        const auto vector = GMeanSeconds.find(std::string("ours/") + size);
        for (const char* ours : {"ours", "ours+info", "raster", "network"}) {
            const auto it = GMeanSeconds.find(std::string(ours) + "/" + size);
            if (it == GMeanSeconds.end())
                continue;
            std::printf("  %-10s %7s bearings:", ours, size);
            if (plain != GMeanSeconds.end())
                std::printf("  to plain %.3f", it->second / plain->second);
            if (vector != GMeanSeconds.end() && vector != it)
                std::printf("  to vector %.3f", it->second / vector->second);
            std::printf("\n");
        }
    }
    GPages = nullptr;
    benchmark::Shutdown();
    return 0;
}

#include "bench_Map.moc"
