// The network picture's state (filters by station, band, time of day and window, and the
// layer keys that follow them) and what leaves the program: the view composed into one
// image, and the density cells above a threshold as GeoJSON.
#include "TileTestKit.h"
#include "geo/DestinationPoint.h"
#include "tiles/NetworkExport.h"
#include "tiles/NetworkPicture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr double LineMetres = 200000;

// Three stations; bearings on three frequencies (two bands) at known times of day.
struct TBearingSpec {
    int Station;
    int Degrees;
    const char* Frequency;
    qint64 Time;
};
const TBearingSpec Bearings[] = {
    {0, 40, "145.500 МГц", 8 * 3600},           {1, 320, "145.500 МГц", 8 * 3600 + 60},
    {2, 10, "27.065 МГц", 23 * 3600},           {0, 90, "27.065 МГц", 86400 + 2 * 3600},
    {1, 200, "151.825 МГц", 86400 + 12 * 3600}, {2, 100, "", 2 * 86400 + 9 * 3600},
};

std::shared_ptr<const TBearingSet> MakeNetworkSet() {
    TBearingSetBuilder builder;
    const double positions[][2] = {{50, 30}, {50, 32}, {49, 31}};
    for (int s = 0; s < 3; ++s)
        builder.AddStation(s + 1, QStringLiteral("S%1").arg(s + 1), positions[s][0],
                           positions[s][1]);
    for (size_t i = 0; i < std::size(Bearings); ++i) {
        const TBearingSpec& b = Bearings[i];
        builder.AddBearing(qint32(i + 1), qint32(i + 1), b.Station, b.Degrees, b.Time,
                           builder.FrequencyIndex(b.Frequency));
    }
    return builder.Finish();
}

TEST(NetworkPicture, FrequencyBands) {
    const struct {
        const char* Text;
        TFrequencyBand Band;
    } cases[] = {
        {"145.500 МГц", TFrequencyBand::Vhf}, {"27.065 МГц", TFrequencyBand::Hf},
        {"433,92 MHz", TFrequencyBand::Uhf},  {"1.2 ГГц", TFrequencyBand::Uhf},
        {"500 кГц", TFrequencyBand::Hf},      {"300", TFrequencyBand::Uhf},
        {"29.999", TFrequencyBand::Hf},       {"", TFrequencyBand::Unknown},
        {"н/д", TFrequencyBand::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyBandOf(QString::fromUtf8(c.Text)), c.Band) << c.Text;
}

// Each filter shows what it should and gives the layers a key of their own; the same
// choice again gives the same key.
TEST(NetworkPicture, ChoicesFilterAndChangeTheKey) {
    const TNetworkData data = MakeNetworkData(MakeNetworkSet(), LineMetres, 1000);
    const TBearingStyle style;
    const TNetworkChoice all;
    const TNetworkLayers base = MakeNetworkLayers(data, all, style);
    ASSERT_EQ(base.Bearings->Summary().Shown, qint64(std::size(Bearings)));
    EXPECT_FALSE(base.Density);
    EXPECT_EQ(MakeNetworkLayers(data, all, style).Key(), base.Key());

    using TSet = void (*)(TNetworkChoice&);
    const struct {
        const char* Name;
        TSet Set;
        qint64 Shown;
    } cases[] = {
        {"station hidden",
         [](TNetworkChoice& c) {
             c.Stations = {true, false, true};
         },
         4},
        {"VHF hidden", [](TNetworkChoice& c) { c.Bands[size_t(TFrequencyBand::Vhf)] = false; }, 3},
        {"no frequency hidden",
         [](TNetworkChoice& c) { c.Bands[size_t(TFrequencyBand::Unknown)] = false; }, 5},
        {"mornings",
         [](TNetworkChoice& c) {
             c.TimeOfDay = TLayerFilter::TTimeOfDay{7 * 3600, 10 * 3600};
         },
         3},
        {"nights (past midnight)",
         [](TNetworkChoice& c) {
             c.TimeOfDay = TLayerFilter::TTimeOfDay{22 * 3600, 3 * 3600};
         },
         2},
        {"first day",
         [](TNetworkChoice& c) {
             c.Window = TLayerFilter::TWindow{0, 86400};
         },
         3},
        {"density on", [](TNetworkChoice& c) { c.Density = true; }, 6},
    };
    std::set<quint64> keys{base.Key()};
    for (const auto& c : cases) {
        TNetworkChoice choice;
        c.Set(choice);
        const TNetworkLayers layers = MakeNetworkLayers(data, choice, style);
        EXPECT_EQ(layers.Bearings->Summary().Shown, c.Shown) << c.Name;
        EXPECT_TRUE(keys.insert(layers.Key()).second) << c.Name << ": key not new";
        EXPECT_EQ(bool(layers.Density), choice.Density) << c.Name;
    }
}

TMapViewport ViewAt(double latitude, double longitude, double zoom, int width, int height) {
    return {{latitude, longitude}, zoom, width, height};
}

// The composed view has the view's size and shows a bearing line where it passes, at a
// fractional zoom too; nothing away from it.
TEST(NetworkPicture, ComposedViewShowsTheLines) {
    const auto set = MakeSet({{50, 30}}, {{0, 90}});
    const TNetworkData data = MakeNetworkData(set, LineMetres, 10);
    const TNetworkLayers layers = MakeNetworkLayers(data, {}, {});
    const TCoordinate along = DestinationPoint({50, 30}, 90, LineMetres / 2);
    for (const double zoom : {7.0, 7.25, 6.75}) {
        const TMapViewport view = ViewAt(along.Latitude, along.Longitude, zoom, 640, 401);
        const QImage image = ComposeView({layers.Bearings}, view);
        ASSERT_EQ(image.size(), QSize(640, 401)) << zoom;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The view's centre lies on the line; a point 100 px north of it does not.
        int drawn = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                drawn += qAlpha(argb.pixel(320 + dx, 200 + dy)) > 0;
        EXPECT_GT(drawn, 0) << zoom;
        EXPECT_EQ(qAlpha(argb.pixel(320, 100)), 0) << zoom;
    }
    EXPECT_TRUE(ComposeView({layers.Bearings}, ViewAt(50, 30, 7, 0, 10)).isNull());
    EXPECT_TRUE(ComposeView({layers.Bearings}, ViewAt(NAN, 30, 7, 10, 10)).isNull());
}

// The tiles a page asks for a view: each once however wide the view, columns wrapped
// across the antimeridian, the one under the centre first.
TEST(NetworkPicture, ViewTilesAreThoseUnderTheViewCentreFirst) {
    // The centre of tile (3, 4, 2).
    const double tileLng = LongitudeOfWorldX(4.5 / 8), tileLat = LatitudeOfWorldY(2.5 / 8);
    const struct {
        const char* Name;
        TMapViewport View;
        std::vector<TTileId> Tiles; // the first one first, the rest in any order
    } cases[] = {
        {"within one tile", ViewAt(tileLat, tileLng, 3, 200, 200), {{3, 4, 2}}},
        {"a row of three",
         ViewAt(tileLat, tileLng, 3, 700, 200),
         {{3, 4, 2}, {3, 3, 2}, {3, 5, 2}}},
        {"across the antimeridian, a column seen twice",
         ViewAt(1, 179, 1, 512, 256),
         {{1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
        {"wider than the world", ViewAt(0, 0, 0, 1000, 200), {{0, 0, 0}}},
        {"no size", ViewAt(0, 0, 3, 0, 256), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TTileId> tiles = ViewTiles(c.View);
        ASSERT_EQ(tiles.size(), c.Tiles.size());
        if (tiles.empty())
            continue;
        EXPECT_EQ(tiles.front(), c.Tiles.front());
        for (const TTileId& tile : c.Tiles)
            EXPECT_EQ(std::count(tiles.begin(), tiles.end(), tile), 1)
                << tile.Z << "/" << tile.X << "/" << tile.Y;
    }
}

// Three stations whose bearings cross at one emitter, many times.
std::shared_ptr<const TIntersectionSet> Cluster() {
    const std::vector<TKitStation> stations{{50, 30}, {50, 32}, {49, 31}};
    std::vector<TKitBearing> bearings;
    for (int c = 0; c < 30; ++c)
        for (int s = 0; s < 3; ++s) {
            const int towards = int(std::lround(BearingTo(stations[size_t(s)], 50.6, 31.2)));
            bearings.push_back({s, towards + (c % 3) - 1, c * 60, c + 1});
        }
    return std::make_shared<const TIntersectionSet>(MakeSet(stations, bearings), 100000);
}

// The GeoJSON holds one closed Polygon per cell above the threshold and nothing else,
// inside the view.
TEST(NetworkPicture, DensityGeoJsonHoldsTheCellsAboveTheThreshold) {
    const auto fixes = Cluster();
    ASSERT_GT(fixes->Count(), 30u);
    const TDensityLayer layer(fixes, {});
    const TMapViewport view = ViewAt(50.6, 31.2, 9, 512, 512);
    const double max = layer.Scale(view.TileZoom()).MaxPerKm2;
    ASSERT_GT(max, 0);
    const struct {
        const char* Name;
        double Threshold;
        bool Some;
    } cases[] = {{"zero", 0, true}, {"a tenth", max / 10, true}, {"at the top", max, false}};
    size_t previous = SIZE_MAX;
    for (const auto& c : cases) {
        const QJsonDocument doc =
            QJsonDocument::fromJson(DensityCellsGeoJson(layer, view, c.Threshold));
        ASSERT_TRUE(doc.isObject()) << c.Name;
        EXPECT_EQ(doc[QStringLiteral("type")].toString(), QStringLiteral("FeatureCollection"));
        const QJsonArray features = doc[QStringLiteral("features")].toArray();
        EXPECT_EQ(!features.isEmpty(), c.Some) << c.Name;
        EXPECT_LE(size_t(features.size()), previous) << c.Name;
        previous = size_t(features.size());
        for (const QJsonValue& feature : features) {
            EXPECT_GT(feature[QStringLiteral("properties")][QStringLiteral("density")].toDouble(),
                      c.Threshold)
                << c.Name;
            const QJsonObject geometry = feature[QStringLiteral("geometry")].toObject();
            ASSERT_EQ(geometry[QStringLiteral("type")].toString(), QStringLiteral("Polygon"));
            const QJsonArray ring = geometry[QStringLiteral("coordinates")][0].toArray();
            ASSERT_EQ(ring.size(), 5);
            EXPECT_EQ(ring.first(), ring.last());
            const double longitude = ring[0][0].toDouble(), latitude = ring[0][1].toDouble();
            EXPECT_NEAR(longitude, 31.2, 1.0) << c.Name;
            EXPECT_NEAR(latitude, 50.6, 0.7) << c.Name;
        }
    }
    // The densest cell is in it, at the cluster.
    const QJsonDocument all = QJsonDocument::fromJson(DensityCellsGeoJson(layer, view, 0));
    double densest = 0;
    for (const QJsonValue& feature : all[QStringLiteral("features")].toArray())
        densest = std::max(
            densest, feature[QStringLiteral("properties")][QStringLiteral("density")].toDouble());
    EXPECT_NEAR(densest, max, max * 1e-5);
    EXPECT_TRUE(QJsonDocument::fromJson(DensityCellsGeoJson(layer, ViewAt(50, 30, 30, 10, 10),
                                                            0))[QStringLiteral("features")]
                    .toArray()
                    .isEmpty());
}

} // namespace
