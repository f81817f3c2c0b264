#include "tiles/BearingLines.h"

#include "geo/DestinationPoint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180;
// Longest arc traced as one piece before halving starts, radians: keeps each piece well
// within a hemisphere, so its longitude unwraps unambiguously.
constexpr double PieceRadians = 4 * Rad;
constexpr int MaxDepth = 24;
// Extents are taken from a trace at this zoom and grown by this margin, world units (four
// times the trace's chord tolerance there). A coarse zoom keeps the trace to a few points:
// a set's lines are indexed while the window waits, and a box a few hundred metres too
// large only offers a tile a line it then does not cross.
constexpr int ExtentZoom = 8;
constexpr double ExtentMargin = 4 * TBearingLines::ChordTolerancePx / (TileSizePx << ExtentZoom);

struct TSinCos {
    double Sin, Cos;
};

const std::array<TSinCos, 360>& DegreeTable() {
    static const std::array<TSinCos, 360> table = [] {
        std::array<TSinCos, 360> t{};
        for (int d = 0; d < 360; ++d)
            t[size_t(d)] = {std::sin(d * Rad), std::cos(d * Rad)};
        return t;
    }();
    return table;
}

} // namespace

TBearingLines::TBearingLines(const TBearingSet& ASet, double ALengthMetres)
    : FSetGeneration(ASet.Generation()), FLengthMetres(ALengthMetres),
      // Past one full circle a line only retraces itself: it is drawn once round.
      FAngle(std::clamp(ALengthMetres / EarthRadiusMetres, -2 * std::numbers::pi,
                        2 * std::numbers::pi)) {
    const std::vector<TBearingStation>& stations = ASet.Stations();
    FStation.reserve(stations.size());
    for (const TBearingStation& s : stations) {
        const double phi = s.Latitude * Rad;
        const double lambda = s.Longitude * Rad;
        FStation.push_back(
            {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)});
        FEast.push_back({-std::sin(lambda), std::cos(lambda), 0});
        FNorth.push_back(
            {-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda), std::cos(phi)});
    }
    std::vector<bool> present(stations.size() * DegreesPerStation, false);
    for (size_t i = 0; i < ASet.Count(); ++i)
        present[LineOf(ASet.Station(i), ASet.Degrees(i))] = true;

    std::vector<TWorldRect> boxes;
    std::vector<TPixelPoint> trace;
    const double scale = WorldPixels(ExtentZoom);
    for (size_t line = 0; line < present.size(); ++line) {
        if (!present[line])
            continue;
        Trace(line, ExtentZoom, trace);
        if (trace.empty())
            continue;
        TWorldRect box{trace[0].X, trace[0].Y, trace[0].X, trace[0].Y};
        for (const TPixelPoint& p : trace)
            box = {std::min(box.X0, p.X), std::min(box.Y0, p.Y), std::max(box.X1, p.X),
                   std::max(box.Y1, p.Y)};
        boxes.push_back(
            TWorldRect{box.X0 / scale, box.Y0 / scale, box.X1 / scale, box.Y1 / scale}.Grown(
                ExtentMargin));
        FIndexed.push_back(uint32_t(line));
    }
    FIndex = TGridIndex(boxes);
}

TPixelPoint TBearingLines::PixelAt(size_t line, double fraction, double scale,
                                   double nearX) const noexcept {
    const size_t station = line / DegreesPerStation;
    const TSinCos& bearing = DegreeTable()[line % DegreesPerStation];
    const TVector3& p = FStation[station];
    const TVector3& e = FEast[station];
    const TVector3& n = FNorth[station];
    const double c = std::cos(fraction * FAngle);
    const double s = std::sin(fraction * FAngle);
    // The tangent along the bearing is north * cos(bearing) + east * sin(bearing).
    const double ds = s * bearing.Cos;
    const double es = s * bearing.Sin;
    const double x = p.X * c + n.X * ds + e.X * es;
    const double y = p.Y * c + n.Y * ds + e.Y * es;
    const double z = p.Z * c + n.Z * ds + e.Z * es;
    double worldX = std::atan2(y, x) / (2 * std::numbers::pi) + 0.5;
    // The copy of the world nearest the previous point keeps the path continuous.
    worldX += std::nearbyint(nearX / scale - worldX);
    return {worldX * scale, WorldYOfSinLatitude(z) * scale};
}

namespace {

// Whether the arc through a, m, b (m at its middle, stray its distance from the chord's
// middle) lies beyond one side of the rectangle: the points lie beyond it by more than
// twice the stray (an arc this flat strays no further), and a pixel.
bool BeyondOneSide(const TPixelPoint& a, const TPixelPoint& m, const TPixelPoint& b, double stray,
                   const TWorldRect& r) {
    const double margin = 2 * stray + 1;
    const auto all = [&](auto beyond) { return beyond(a) && beyond(m) && beyond(b); };
    return all([&](const TPixelPoint& p) { return p.X < r.X0 - margin; }) ||
           all([&](const TPixelPoint& p) { return p.X > r.X1 + margin; }) ||
           all([&](const TPixelPoint& p) { return p.Y < r.Y0 - margin; }) ||
           all([&](const TPixelPoint& p) { return p.Y > r.Y1 + margin; });
}

} // namespace

void TBearingLines::Subdivide(size_t line, double scale, double f0, TPixelPoint a, double f1,
                              TPixelPoint b, int depth, const TWorldRect* clip,
                              std::vector<TPixelPoint>& out) const {
    const double fm = (f0 + f1) / 2;
    const TPixelPoint m = PixelAt(line, fm, scale, a.X);
    const double strayX = m.X - (a.X + b.X) / 2;
    const double strayY = m.Y - (a.Y + b.Y) / 2;
    const double stray2 = strayX * strayX + strayY * strayY;
    if (depth < MaxDepth && stray2 > ChordTolerancePx * ChordTolerancePx &&
        !(clip && BeyondOneSide(a, m, b, std::sqrt(stray2), *clip))) {
        Subdivide(line, scale, f0, a, fm, m, depth + 1, clip, out);
        Subdivide(line, scale, fm, m, f1, b, depth + 1, clip, out);
    } else {
        out.push_back(b);
    }
}

void TBearingLines::Trace(size_t line, int zoom, std::vector<TPixelPoint>& out,
                          const TWorldRect* clip) const {
    out.clear();
    if (FAngle == 0 || !std::isfinite(FAngle))
        return;
    const double scale = WorldPixels(zoom);
    const double stationX =
        (std::atan2(FStation[line / DegreesPerStation].Y, FStation[line / DegreesPerStation].X) /
             (2 * std::numbers::pi) +
         0.5) *
        scale;
    TPixelPoint a = PixelAt(line, 0, scale, stationX);
    out.push_back(a);
    const int pieces = std::max(1, int(std::ceil(std::abs(FAngle) / PieceRadians)));
    for (int k = 1; k <= pieces; ++k) {
        const double f0 = double(k - 1) / pieces;
        const double f1 = double(k) / pieces;
        const TPixelPoint b = PixelAt(line, f1, scale, a.X);
        Subdivide(line, scale, f0, a, f1, b, 0, clip, out);
        a = b;
    }
}

size_t TBearingLines::ByteSize() const noexcept {
    return (FStation.capacity() + FEast.capacity() + FNorth.capacity()) * sizeof(TVector3) +
           FIndexed.capacity() * sizeof(uint32_t) + FIndex.ByteSize();
}
