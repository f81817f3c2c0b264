// The bearing raster layer: tiles against lines computed independently from the geodesy
// unit, seams at tile and zoom boundaries, what a layer says it drew, hostile input,
// filters and fading, and hit testing.
#include "TileTestKit.h"
#include "geo/DestinationPoint.h"
#include "tiles/BearingLayer.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Green = qRgb(0, 255, 0);

std::shared_ptr<const TBearingLayer> Layer(std::shared_ptr<const TBearingSet> set,
                                           double lengthMetres, TLayerFilter filter = {},
                                           std::vector<QRgb> colours = {Red, Green}) {
    auto lines = std::make_shared<const TBearingLines>(*set, lengthMetres);
    TBearingStyle style;
    style.StationColours = std::move(colours);
    return std::make_shared<TBearingLayer>(std::move(set), std::move(lines), std::move(filter),
                                           std::move(style));
}

// The mosaic of n x n tiles centred on the tile of a point.
struct TView {
    int Zoom, X0, Y0, N;
    QImage Image;
};

TView ViewAround(const TRasterLayer& layer, double latitude, double longitude, int zoom, int n) {
    const auto [px, py] = PixelOf(latitude, longitude, zoom);
    const int x0 = int(px / 256) - n / 2;
    const int y0 = int(py / 256) - n / 2;
    return {zoom, x0, y0, n, Mosaic(layer, zoom, x0, y0, n)};
}

// Pixels of the view's mosaic on the line, sampled at most half a pixel apart.
std::vector<std::pair<double, double>> Samples(const TView& view, const TKitStation& station,
                                               int degrees, double lengthMetres) {
    std::vector<std::pair<double, double>> samples;
    const int steps = 5000;
    for (int k = 0; k < steps; ++k) {
        const TCoordinate p = DestinationPoint({station.Latitude, station.Longitude}, degrees,
                                               lengthMetres * k / steps);
        const auto [x, y] = PixelOf(p.Latitude, p.Longitude, view.Zoom);
        samples.emplace_back(x - view.X0 * 256.0, y - view.Y0 * 256.0);
    }
    return samples;
}

struct TLineSetCase {
    const char* Name;
    int Zoom;
    double LengthMetres;
    std::vector<TKitStation> Stations;
    std::vector<TKitBearing> Bearings;
};

class LinesMatchGeodesy : public testing::TestWithParam<TLineSetCase> {};

// Every point of every line lies on a lit pixel or next to one, and every lit pixel lies on
// a line or next to one: the tiles draw the lines DestinationPoint gives, within a pixel.
TEST_P(LinesMatchGeodesy, WithinAPixel) {
    const TLineSetCase& c = GetParam();
    const auto layer = Layer(MakeSet(c.Stations, c.Bearings), c.LengthMetres);
    const TKitStation& centre = c.Stations.front();
    const TView view = ViewAround(*layer, centre.Latitude, centre.Longitude, c.Zoom, 3);
    const int size = view.Image.width();

    std::vector<bool> nearLine(size_t(size) * size, false);
    for (const TKitBearing& b : c.Bearings)
        for (const auto& [x, y] :
             Samples(view, c.Stations[size_t(b.Station)], b.Degrees, c.LengthMetres)) {
            const int px = int(std::floor(x)), py = int(std::floor(y));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (px + dx >= 0 && py + dy >= 0 && px + dx < size && py + dy < size)
                        nearLine[size_t(py + dy) * size + size_t(px + dx)] = true;
            if (px < 1 || py < 1 || px >= size - 1 || py >= size - 1)
                continue;
            bool lit = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    lit = lit || Lit(view.Image, px + dx, py + dy);
            ASSERT_TRUE(lit) << "bearing " << b.Degrees << " at pixel " << px << "," << py;
        }
    int lit = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (Lit(view.Image, x, y)) {
                ++lit;
                ASSERT_TRUE(nearLine[size_t(y) * size + size_t(x)])
                    << "stray pixel " << x << "," << y;
            }
    EXPECT_GT(lit, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, LinesMatchGeodesy,
    testing::Values(
        TLineSetCase{
            "OperatingArea200km",
            7,
            200000,
            {{50, 30}, {49, 31.5}},
            {{0, 0}, {0, 37}, {0, 90}, {0, 135}, {0, 222}, {0, 300}, {1, 10}, {1, 181}, {1, 269}}},
        TLineSetCase{"Window2000km",
                     5,
                     2000000,
                     {{50, 30}, {46, 40}},
                     {{0, 10}, {0, 75}, {0, 160}, {0, 250}, {1, 330}, {1, 45}, {1, 200}}},
        TLineSetCase{
            "Street20km", 12, 20000, {{50.45, 30.52}}, {{0, 0}, {0, 44}, {0, 91}, {0, 200}}},
        TLineSetCase{"NearPole", 4, 1500000, {{78, 15}}, {{0, 0}, {0, 60}, {0, 350}}}),
    [](const testing::TestParamInfo<TLineSetCase>& info) { return std::string(info.param.Name); });

class NoSeams : public testing::TestWithParam<int> {};

// One line over the joins of a 3 x 3 mosaic: along its major axis, every column (or row)
// it crosses holds one run of one or two lit pixels, at the joins as everywhere else.
TEST_P(NoSeams, AtTileBoundaries) {
    const int degrees = GetParam();
    const TKitStation station{50, 30};
    const auto layer = Layer(MakeSet({station}, {{0, degrees}}), 200000);
    const TView view = ViewAround(*layer, station.Latitude, station.Longitude, 8, 3);
    const auto samples = Samples(view, station, degrees, 200000);
    const double dx = samples.back().first - samples.front().first;
    const double dy = samples.back().second - samples.front().second;
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int size = view.Image.width();
    std::vector<int> crossed;
    for (const auto& [x, y] : samples) {
        const int major = int(std::floor(alongX ? x : y));
        const int minor = int(std::floor(alongX ? y : x));
        if (major >= 2 && major < size - 2 && minor >= 2 && minor < size - 2 &&
            (crossed.empty() || crossed.back() != major))
            crossed.push_back(major);
    }
    ASSERT_GT(crossed.size(), 256u) << "the line must cross at least one join";
    // The ends of the line are left out: the station's pixel and the end's.
    for (size_t k = 2; k + 2 < crossed.size(); ++k) {
        int first = -1, last = -1, count = 0;
        for (int m = 0; m < size; ++m)
            if (alongX ? Lit(view.Image, crossed[k], m) : Lit(view.Image, m, crossed[k])) {
                first = first < 0 ? m : first;
                last = m;
                ++count;
            }
        ASSERT_GE(count, 1) << "gap at " << crossed[k];
        ASSERT_LE(count, 2) << "double at " << crossed[k];
        ASSERT_EQ(last - first + 1, count) << "broken run at " << crossed[k];
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, NoSeams, testing::Values(0, 17, 63, 90, 133, 180, 226, 271, 318));

// The same line one zoom deeper: every lit pixel, halved, lies within a pixel of a pixel
// lit at the shallower zoom, and the line is about twice as many pixels long.
TEST(BearingLayer, AgreesAcrossZoomLevels) {
    const TKitStation station{48.5, 35.2};
    for (const int degrees : {5, 70, 160, 250}) {
        const auto layer = Layer(MakeSet({station}, {{0, degrees}}), 150000);
        const TView coarse = ViewAround(*layer, station.Latitude, station.Longitude, 8, 3);
        const TView fine = {9, coarse.X0 * 2, coarse.Y0 * 2, 6,
                            Mosaic(*layer, 9, coarse.X0 * 2, coarse.Y0 * 2, 6)};
        for (int y = 0; y < fine.Image.height(); ++y)
            for (int x = 0; x < fine.Image.width(); ++x) {
                if (!Lit(fine.Image, x, y))
                    continue;
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || Lit(coarse.Image, x / 2 + dx, y / 2 + dy);
                ASSERT_TRUE(near) << degrees << " at " << x << "," << y;
            }
        const int coarseLit = LitCount(coarse.Image);
        EXPECT_NEAR(LitCount(fine.Image), 2 * coarseLit, 3) << degrees;
    }
}

// An empty set draws nothing and says so; a set of one bearing draws it in its station's
// colour and says it drew one, in the tile of its station and in no tile it misses.
TEST(BearingLayer, SaysWhatItDrew) {
    const auto empty = Layer(MakeSet({{50, 30}}, {}), 200000);
    EXPECT_EQ(empty->Summary().Shown, 0);
    EXPECT_EQ(empty->Summary().Lines, 0u);
    const TTileImage nothing = empty->Render({7, 74, 43});
    EXPECT_EQ(nothing.Drawn, 0);
    EXPECT_EQ(LitCount(nothing.Image), 0);

    const auto one = Layer(MakeSet({{50, 30}}, {{0, 45}}), 200000);
    EXPECT_EQ(one->Summary().Shown, 1);
    EXPECT_EQ(one->Summary().Lines, 1u);
    const auto [px, py] = PixelOf(50, 30, 7);
    const TTileId home{7, int(px / 256), int(py / 256)};
    const TTileImage drawn = one->Render(home);
    EXPECT_EQ(drawn.Drawn, 1);
    ASSERT_GT(LitCount(drawn.Image), 10);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            if (Lit(drawn.Image, x, y)) {
                ASSERT_EQ(drawn.Image.pixel(x, y) | 0xFF000000u, Red) << x << "," << y;
            }
        }
    // Due south-west of the station the north-eastern line leaves no pixel.
    const TTileImage away = one->Render({7, home.X - 1, home.Y + 1});
    EXPECT_EQ(away.Drawn, 0);
    EXPECT_EQ(LitCount(away.Image), 0);
}

// More colours than a palette holds: the tile comes in full colour, each pixel in the
// colour of its station.
TEST(BearingLayer, ManyColoursComeInFullColour) {
    std::vector<TKitStation> stations;
    std::vector<TKitBearing> bearings;
    std::vector<QRgb> colours;
    // At zoom 12 near (50, 30.5) a pixel is about 0.00022 degrees of latitude and 0.00034
    // of longitude: 200 lines due east a little over a pixel apart, crossed by 200 due north.
    for (int s = 0; s < 200; ++s) {
        stations.push_back({50 + s * 0.000265, 30});
        bearings.push_back({2 * s, 90});
        stations.push_back({49.9, 30.5 + s * 0.000412});
        bearings.push_back({2 * s + 1, 0});
    }
    for (int s = 0; s < 400; ++s)
        colours.push_back(qRgb(s % 256, s / 256 * 100, 77));
    const auto layer = Layer(MakeSet(stations, bearings), 100000, {}, colours);
    const auto [px, py] = PixelOf(50.02, 30.54, 12);
    const QImage image = layer->Render({12, int(px / 256), int(py / 256)}).Image;
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (Lit(image, x, y))
                seen.insert(image.pixel(x, y) | 0xFF000000u);
    EXPECT_GT(seen.size(), 255u);
    for (const QRgb colour : seen)
        EXPECT_NE(std::find(colours.begin(), colours.end(), colour), colours.end());
}

// Stations off the globe and bearings out of range are counted, never drawn; tiles that
// do not exist and hit tests at points that are none give nothing, without a crash.
TEST(BearingLayer, HostileInputIsSkippedAndCounted) {
    TBearingSetBuilder builder;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int good = builder.AddStation(1, QStringLiteral("good"), 50, 30);
    const int notANumber = builder.AddStation(2, QStringLiteral("nan"), nan, 30);
    const int infinite = builder.AddStation(3, QStringLiteral("inf"), 50, inf);
    const int beyondPole = builder.AddStation(4, QStringLiteral("pole"), 95, 30);
    const int beyondDateLine = builder.AddStation(5, QStringLiteral("lon"), 50, 190);
    EXPECT_TRUE(builder.AddBearing(1, 1, good, 10, 0, 0));
    for (const int station : {notANumber, infinite, beyondPole, beyondDateLine})
        EXPECT_FALSE(builder.AddBearing(2, 1, station, 10, 0, 0));
    for (const qint64 degrees : {-1LL, 360LL, 400LL, -2147483648LL})
        EXPECT_FALSE(builder.AddBearing(3, 1, good, degrees, 0, 0));
    EXPECT_FALSE(builder.AddBearing(4, 1, 99, 10, 0, 0));
    EXPECT_FALSE(builder.AddBearing(5, 1, good, 10, 0, 7)); // no such frequency
    const auto set = builder.Finish();
    EXPECT_EQ(set->Count(), 1u);
    EXPECT_EQ(set->Skipped().BadStation, 4);
    EXPECT_EQ(set->Skipped().BadBearing, 4);
    EXPECT_EQ(set->Skipped().NoStation, 1);
    EXPECT_EQ(set->Skipped().Malformed, 1);

    const auto layer = Layer(set, 200000);
    EXPECT_EQ(layer->Summary().Shown, 1);
    EXPECT_EQ(layer->Summary().Skipped, 10);
    for (const TTileId tile : {TTileId{-1, 0, 0}, TTileId{40, 0, 0}, TTileId{3, 8, 0},
                               TTileId{3, 0, -1}, TTileId{2, -1, 2}}) {
        const TTileImage image = layer->Render(tile);
        EXPECT_EQ(image.Drawn, 0);
        EXPECT_EQ(LitCount(image.Image), 0);
    }
    EXPECT_FALSE(layer->Nearest({nan, 30}, 7, 4).Found);
    EXPECT_FALSE(layer->Nearest({50, 30}, 99, 4).Found);
    EXPECT_FALSE(layer->Nearest({50, 30}, 7, nan).Found);
    // Lines of an absurd length are drawn without hanging: round the globe and more.
    const auto huge = Layer(set, 1e9);
    EXPECT_GT(LitCount(huge->Render({2, 2, 1}).Image), 0);
}

struct TFilterCase {
    const char* Name;
    TLayerFilter Filter;
    qint64 Shown;
    QRgb Colour; // of the pixel where the two stations' lines cross; 0: not lit
};

class Filters : public testing::TestWithParam<TFilterCase> {};

// Two stations whose lines cross: station 0 has three bearings on its line at 00:00, 01:00
// and 02:00 of day 0, station 1 two on its line at 01:00 and 02:00 of day 1.
TEST_P(Filters, ChooseWhatIsDrawnAndTheDominantStation) {
    const TFilterCase& c = GetParam();
    // From (50, 30) due east and from (49, 31) due north: they cross near (50.0, 31.0).
    const auto set = MakeSet(
        {{50, 30}, {49, 31}},
        {{0, 90, 0}, {0, 90, 3600}, {0, 90, 7200}, {1, 0, 86400 + 3600}, {1, 0, 86400 + 7200}});
    const auto layer = Layer(set, 300000, c.Filter);
    EXPECT_EQ(layer->Summary().Shown, c.Shown);
    EXPECT_EQ(layer->Summary().FilteredOut, 5 - c.Shown);

    const auto east = DestinationPoint({50, 30}, 90, 71500); // about 31 degrees east
    const auto [px, py] = PixelOf(east.Latitude, 31, 9);
    const TTileImage tile = layer->Render({9, int(px / 256), int(py / 256)});
    QRgb found = 0;
    for (int dy = -2; dy <= 2 && found == 0; ++dy)
        for (int dx = -2; dx <= 2 && found == 0; ++dx) {
            const int x = int(px) % 256 + dx, y = int(py) % 256 + dy;
            if (Lit(tile.Image, x, y) && Lit(tile.Image, x - 3, y) && Lit(tile.Image, x, y - 3))
                found = tile.Image.pixel(x, y) | 0xFF000000u;
        }
    EXPECT_EQ(found, c.Colour);
}

TLayerFilter StationsOnly(std::vector<bool> stations) {
    TLayerFilter f;
    f.Stations = std::move(stations);
    return f;
}

TLayerFilter DayWindow(qint64 from, qint64 to) {
    TLayerFilter f;
    f.Window = TLayerFilter::TWindow{from, to};
    return f;
}

TLayerFilter Hours(int from, int to) {
    TLayerFilter f;
    f.TimeOfDay = TLayerFilter::TTimeOfDay{from * 3600, to * 3600};
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, Filters,
    testing::Values(TFilterCase{"All", {}, 5, Red},
                    TFilterCase{"WithoutFirstStation", StationsOnly({false, true}), 2, 0},
                    TFilterCase{"WindowOfSecondDay", DayWindow(86400, 2 * 86400), 2, 0},
                    TFilterCase{"WindowOfBoth", DayWindow(7200, 2 * 86400), 3, Green},
                    TFilterCase{"FirstHours", Hours(0, 2), 3, Red},
                    TFilterCase{"WrapsPastMidnight", Hours(23, 1), 1, 0}),
    [](const testing::TestParamInfo<TFilterCase>& info) { return std::string(info.param.Name); });

// Within a fading window a bearing at its start is fainter than one at its end.
TEST(BearingLayer, OlderBearingsFade) {
    const auto alphaOf = [](qint64 time) {
        TLayerFilter f = DayWindow(0, 1000);
        f.FadeFloor = 0.1f;
        const auto set = MakeSet({{50, 30}}, {{0, 90, time}, {0, 0, 999}});
        const auto layer = Layer(set, 200000, f);
        const auto [px, py] = PixelOf(50, 30.5, 8);
        const TTileImage tile = layer->Render({8, int(px / 256), int(py / 256)});
        int alpha = 0;
        for (int dy = -1; dy <= 1; ++dy)
            alpha = std::max(alpha, qAlpha(tile.Image.pixel(int(px) % 256, int(py) % 256 + dy)));
        return alpha;
    };
    EXPECT_LT(alphaOf(0), alphaOf(500));
    EXPECT_LT(alphaOf(500), alphaOf(999));
}

// A click on a line finds its station and bearing; a click a few pixels away too, one far
// away nothing; on two lines, the nearer wins.
TEST(BearingLayer, NearestBearing) {
    const auto set = MakeSet({{50, 30}, {49, 31}}, {{0, 90, 10}, {0, 90, 20}, {1, 0, 5}});
    const auto layer = Layer(set, 300000);
    const TCoordinate onEast = DestinationPoint({50, 30}, 90, 150000);
    TBearingHit hit = layer->Nearest(onEast, 8, 3);
    ASSERT_TRUE(hit.Found);
    EXPECT_EQ(hit.Station, 0u);
    EXPECT_EQ(hit.Degrees, 90);
    EXPECT_EQ(hit.Bearings, 2);
    EXPECT_EQ(set->Time(hit.Newest), 20);
    EXPECT_LT(hit.DistancePx, 1);

    const TCoordinate onNorth = DestinationPoint({49, 31}, 0, 40000);
    hit = layer->Nearest(onNorth, 8, 3);
    ASSERT_TRUE(hit.Found);
    EXPECT_EQ(hit.Station, 1u);
    EXPECT_EQ(hit.Degrees, 0);

    // 0.007 degrees north of the eastern line is about 4 px at zoom 9, 2 px at zoom 8.
    const TCoordinate beside{onEast.Latitude + 0.007, onEast.Longitude};
    EXPECT_FALSE(layer->Nearest(beside, 9, 3).Found);
    EXPECT_TRUE(layer->Nearest(beside, 8, 3).Found);
    // Given in another copy of the world, the point is the same.
    EXPECT_TRUE(layer->Nearest({onEast.Latitude, onEast.Longitude + 360}, 8, 3).Found);
    EXPECT_FALSE(layer->Nearest({40, 20}, 8, 3).Found);
}

// A layer's key changes with every part of its state, and only with it.
TEST(BearingLayer, KeyFollowsState) {
    const auto set = MakeSet({{50, 30}}, {{0, 10}});
    const auto other = MakeSet({{50, 30}}, {{0, 10}});
    const auto base = Layer(set, 200000);
    EXPECT_EQ(base->Key(), Layer(set, 200000)->Key());
    EXPECT_NE(base->Key(), Layer(other, 200000)->Key());
    EXPECT_NE(base->Key(), Layer(set, 210000)->Key());
    EXPECT_NE(base->Key(), Layer(set, 200000, DayWindow(0, 10))->Key());
    EXPECT_NE(base->Key(), Layer(set, 200000, {}, {Green})->Key());
}

} // namespace
