// The density layer: a known cluster of fixes peaks where it is, the legend's scale is the
// scale of the cells, the values are intersections per km², and filters and bad tiles.
#include "TileTestKit.h"
#include "tiles/DensityLayer.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

const std::vector<TKitStation> Stations{{50, 30}, {50, 32}, {49, 31}};
constexpr double EmitterLatitude = 50.6;
constexpr double EmitterLongitude = 31.2;
constexpr int ClusterCommands = 40;

// Forty commands whose three bearings point at the emitter, to the degree, a degree off
// now and then; and forty whose bearings point anywhere.
std::shared_ptr<const TBearingSet> ClusterSet() {
    std::vector<TKitBearing> bearings;
    const int offsets[] = {0, 0, 1, 0, -1, 0, 0, 1, -1};
    for (int c = 0; c < ClusterCommands; ++c)
        for (int s = 0; s < 3; ++s) {
            const double exact = BearingTo(Stations[size_t(s)], EmitterLatitude, EmitterLongitude);
            const int degrees = (int(std::lround(exact)) + offsets[(c + s * 4) % 9] + 360) % 360;
            bearings.push_back({s, degrees, qint64(c) * 60, c + 1});
        }
    unsigned seed = 12345;
    for (int c = 0; c < 40; ++c)
        for (int s = 0; s < 3; ++s) {
            seed = seed * 1103515245u + 12345u;
            bearings.push_back({s, int((seed >> 16) % 360), 100000 + c, 1000 + c});
        }
    return MakeSet(Stations, bearings);
}

std::shared_ptr<const TIntersectionSet> ClusterFixes() {
    return std::make_shared<const TIntersectionSet>(ClusterSet(), 1000000);
}

TTileId TileOf(double latitude, double longitude, int zoom) {
    const auto [px, py] = PixelOf(latitude, longitude, zoom);
    return {zoom, int(px / 256), int(py / 256)};
}

TEST(DensityLayer, ClusterPeaksAtItsEmitter) {
    const auto fixes = ClusterFixes();
    ASSERT_GE(fixes->Count(), size_t(ClusterCommands) * 3);
    const TDensityLayer layer(fixes, {});
    for (const int zoom : {7, 9}) {
        const TDensityHit peak = layer.DensestCell({EmitterLatitude, EmitterLongitude}, zoom, 300);
        ASSERT_TRUE(peak.Found);
        const auto [ex, ey] = PixelOf(EmitterLatitude, EmitterLongitude, zoom);
        const auto [cx, cy] = PixelOf(peak.Centre.Latitude, peak.Centre.Longitude, zoom);
        EXPECT_LT(std::hypot(cx - ex, cy - ey), 2.0 * layer.Style().CellPx) << "zoom " << zoom;
        EXPECT_DOUBLE_EQ(peak.PerKm2, layer.Scale(zoom).MaxPerKm2) << "zoom " << zoom;
        EXPECT_GT(peak.Intersections, 0);
    }
}

// Every cell of the tiles around the cluster has the colour the scale gives its value; the
// greatest cell is the scale's greatest value and wears the legend's last colour; stops
// rise; cells below the shown fraction stay transparent.
TEST(DensityLayer, LegendMatchesTheCells) {
    const TDensityLayer layer(ClusterFixes(), {});
    const int zoom = 8;
    const TTileId centre = TileOf(EmitterLatitude, EmitterLongitude, zoom);
    const TDensityScale& scale = layer.Scale(zoom);
    const std::vector<TDensityScale::TStop> stops = scale.Stops();
    ASSERT_EQ(stops.size(), 5u);
    for (size_t k = 1; k < stops.size(); ++k)
        EXPECT_GT(stops[k].PerKm2, stops[k - 1].PerKm2);
    EXPECT_DOUBLE_EQ(stops.back().PerKm2, scale.MaxPerKm2);
    EXPECT_NEAR(stops.front().PerKm2, scale.MaxPerKm2 * layer.Style().ShownFraction, 1e-9);

    const int side = layer.Style().CellPx;
    const int n = 256 / side;
    double greatest = 0;
    int transparent = 0, coloured = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const TTileId tile{zoom, centre.X + dx, centre.Y + dy};
            const std::vector<float> cells = layer.Cells(tile);
            const QImage image = layer.Render(tile).Image;
            ASSERT_EQ(cells.size(), size_t(n * n));
            for (int row = 0; row < n; ++row)
                for (int column = 0; column < n; ++column) {
                    const float value = cells[size_t(row * n + column)];
                    greatest = std::max(greatest, double(value));
                    const QRgb expected = scale.ColourOf(value);
                    ASSERT_EQ(image.pixel(column * side, row * side), expected);
                    ASSERT_EQ(image.pixel(column * side + side - 1, row * side + side - 1),
                              expected);
                    if (value > 0 && value < stops.front().PerKm2) {
                        ASSERT_EQ(qAlpha(expected), 0);
                    }
                    if (value == float(scale.MaxPerKm2)) {
                        EXPECT_EQ(expected, stops.back().Colour);
                    }
                    (qAlpha(expected) == 0 ? transparent : coloured) += 1;
                }
        }
    EXPECT_FLOAT_EQ(float(greatest), float(scale.MaxPerKm2));
    EXPECT_GT(coloured, 10);
    EXPECT_GT(transparent, 100);
}

// Cell values are intersections per km²: summed over the cells times their area they give
// back the number of intersections, at every zoom.
TEST(DensityLayer, ValuesArePerSquareKilometre) {
    const auto fixes = ClusterFixes();
    const TDensityLayer layer(fixes, {});
    for (const int zoom : {9, 11}) {
        double total = 0;
        const TTileId centre = TileOf(EmitterLatitude, EmitterLongitude, zoom);
        const int side = layer.Style().CellPx;
        const int n = 256 / side;
        const int reach = zoom == 9 ? 1 : 3;
        qint64 inside = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const TTileId tile{zoom, centre.X + dx, centre.Y + dy};
                inside += layer.Render(tile).Drawn;
                const std::vector<float> cells = layer.Cells(tile);
                for (int row = 0; row < n; ++row) {
                    const double latitude =
                        std::atan(std::sinh(std::numbers::pi *
                                            (1 - 2 * ((tile.Y * 256.0 + (row + 0.5) * side) /
                                                      (256.0 * std::pow(2.0, zoom)))))) /
                        Rad;
                    const double km = MetresPerPixel(latitude, zoom) * side / 1000;
                    for (int column = 0; column < n; ++column)
                        total += cells[size_t(row * n + column)] * km * km;
                }
            }
        // The fixes whose kernels lie wholly in the tiles: those of the cluster.
        EXPECT_GE(inside, ClusterCommands * 3) << "zoom " << zoom;
        EXPECT_NEAR(total, double(inside), 0.03 * double(inside)) << "zoom " << zoom;
    }
}

// Hiding a station removes every fix it takes part in; an empty set and bad tiles draw
// nothing, and a point that is none finds nothing.
TEST(DensityLayer, FiltersEmptyAndHostile) {
    const auto fixes = ClusterFixes();
    const TDensityLayer all(fixes, {});
    EXPECT_EQ(all.Shown(), qint64(fixes->Count()));
    TLayerFilter withoutThird;
    withoutThird.Stations = {true, true, false};
    const TDensityLayer two(fixes, withoutThird);
    qint64 expected = 0;
    for (size_t k = 0; k < fixes->Count(); ++k)
        expected += fixes->Bearings().Station(fixes->First(k)) != 2 &&
                    fixes->Bearings().Station(fixes->Second(k)) != 2;
    EXPECT_EQ(two.Shown(), expected);
    EXPECT_LT(two.Shown(), all.Shown());
    EXPECT_LT(two.Scale(8).MaxPerKm2, all.Scale(8).MaxPerKm2);

    const TDensityLayer empty(std::make_shared<const TIntersectionSet>(MakeSet(Stations, {}), 10),
                              {});
    EXPECT_EQ(empty.Shown(), 0);
    EXPECT_EQ(empty.Scale(8).MaxPerKm2, 0);
    EXPECT_TRUE(empty.Scale(8).Stops().empty());
    const TTileImage nothing = empty.Render(TileOf(EmitterLatitude, EmitterLongitude, 8));
    EXPECT_EQ(nothing.Drawn, 0);
    EXPECT_EQ(LitCount(nothing.Image), 0);
    EXPECT_FALSE(empty.DensestCell({EmitterLatitude, EmitterLongitude}, 8, 50).Found);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const TTileId tile : {TTileId{-1, 0, 0}, TTileId{23, 0, 0}, TTileId{4, 16, 0}})
        EXPECT_EQ(LitCount(all.Render(tile).Image), 0);
    EXPECT_TRUE(all.Cells({30, 0, 0}).empty());
    EXPECT_FALSE(all.DensestCell({nan, 31}, 8, 50).Found);
    EXPECT_FALSE(all.DensestCell({50, 31}, -3, 50).Found);

    // The cap on intersections is kept and said.
    const TIntersectionSet capped(ClusterSet(), 7);
    EXPECT_EQ(capped.Count(), 7u);
    EXPECT_TRUE(capped.Truncated());
    EXPECT_FALSE(fixes->Truncated());
}

} // namespace
