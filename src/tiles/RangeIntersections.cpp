/*
 * Finds where bearings of one command cross on the unit sphere. Each bearing becomes a ray: the
 * station as a unit vector and a tangent direction. Two rays' great circles are crossed, and a
 * crossing is kept only if it lies ahead of both stations and within 90 degrees of arc of each.
 * BearingIntersection applies this to one pair and returns degrees. TIntersectionSet groups a
 * whole set's bearings by command, crosses every pair from different stations, and stores world
 * points, bearing indices, times and a grid index.
 */
#include "tiles/RangeIntersections.h"

#include "tiles/LayerFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180;

struct TVector {
    double X, Y, Z;
};

TVector Cross(const TVector& a, const TVector& b) noexcept {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

double Dot(const TVector& a, const TVector& b) noexcept {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

// A station's position as a unit vector and the direction of travel along a bearing there.
struct TRay {
    TVector Position;
    TVector Direction;
};

TRay RayOf(const TCoordinate& station, double bearingDegrees) noexcept {
    const double phi = station.Latitude * Rad;
    const double lambda = station.Longitude * Rad;
    const double theta = bearingDegrees * Rad;
    // East and north are the unit tangent vectors at the station. A bearing theta clockwise from
    // north gives north*cos(theta) + east*sin(theta), so 90 degrees points due east.
    const TVector east{-std::sin(lambda), std::cos(lambda), 0};
    const TVector north{-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda),
                        std::cos(phi)};
    return {{std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)},
            {north.X * std::cos(theta) + east.X * std::sin(theta),
             north.Y * std::cos(theta) + east.Y * std::sin(theta),
             north.Z * std::cos(theta) + east.Z * std::sin(theta)}};
}

std::optional<TVector> Crossing(const TRay& r1, const TRay& r2) noexcept {
    // Each circle's normal is position x direction; the cross product of the two normals lies on
    // both circles and is one of the two antipodal crossings.
    TVector i = Cross(Cross(r1.Position, r1.Direction), Cross(r2.Position, r2.Direction));
    if (std::sqrt(Dot(i, i)) < 1e-12)
        return std::nullopt; // one great circle
    // A positive dot product with a direction means the point lies ahead of that station. If both
    // are negative, the antipode is ahead of both; a mixed sign means no crossing is ahead of
    // both.
    const double ahead1 = Dot(r1.Direction, i);
    const double ahead2 = Dot(r2.Direction, i);
    if (ahead1 < 0 && ahead2 < 0)
        i = {-i.X, -i.Y, -i.Z};
    else if (!(ahead1 > 0 && ahead2 > 0))
        return std::nullopt;
    // A positive dot product with a position keeps the point less than 90 degrees of arc from that
    // station.
    if (Dot(r1.Position, i) <= 0 || Dot(r2.Position, i) <= 0)
        return std::nullopt;
    return i;
}

TWorldPoint WorldOfVector(const TVector& v) noexcept {
    const double length = std::sqrt(Dot(v, v));
    // The vector is not normalised, so the latitude divides by its length; longitudes from -180 to
    // 180 map X onto 0 to 1.
    return {std::atan2(v.Y, v.X) / (2 * std::numbers::pi) + 0.5, WorldYOfSinLatitude(v.Z / length)};
}

} // namespace

std::optional<TCoordinate> BearingIntersection(const TCoordinate& AStation1,
                                               double ABearing1Degrees,
                                               const TCoordinate& AStation2,
                                               double ABearing2Degrees) {
    const std::optional<TVector> i =
        Crossing(RayOf(AStation1, ABearing1Degrees), RayOf(AStation2, ABearing2Degrees));
    if (!i)
        return std::nullopt;
    return TCoordinate{std::atan2(i->Z, std::hypot(i->X, i->Y)) / Rad,
                       std::atan2(i->Y, i->X) / Rad};
}

TIntersectionSet::TIntersectionSet(std::shared_ptr<const TBearingSet> ABearings,
                                   size_t AMaxIntersections)
    : FBearings(std::move(ABearings)),
      FGeneration(HashMix(HashMix(HashSeed, FBearings->Generation()), AMaxIntersections)) {
    const TBearingSet& set = *FBearings;
    // Bearings grouped by command: the command in the high half of a key, the index below.
    std::vector<quint64> order(set.Count());
    for (size_t i = 0; i < set.Count(); ++i)
        order[i] = (quint64(quint32(set.Command(i)) ^ 0x80000000u) << 32) | quint64(i);
    std::sort(order.begin(), order.end());

    std::vector<TRay> rays;
    std::vector<TWorldRect> points;
    for (size_t begin = 0; begin < order.size() && !FTruncated;) {
        size_t end = begin + 1;
        while (end < order.size() && (order[end] >> 32) == (order[begin] >> 32))
            ++end;
        rays.clear();
        for (size_t k = begin; k < end; ++k) {
            const size_t i = size_t(order[k] & 0xFFFFFFFFu);
            const TBearingStation& station = set.Stations()[set.Station(i)];
            rays.push_back(RayOf({station.Latitude, station.Longitude}, set.Degrees(i)));
        }
        for (size_t a = begin; a < end && !FTruncated; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                const auto i = quint32(order[a] & 0xFFFFFFFFu);
                const auto j = quint32(order[b] & 0xFFFFFFFFu);
                if (set.Station(i) == set.Station(j))
                    continue;
                const std::optional<TVector> at = Crossing(rays[a - begin], rays[b - begin]);
                if (!at)
                    continue;
                // The limit is checked only when a new crossing is found, so exactly
                // AMaxIntersections are kept. The break ends this row, and the outer loops then
                // stop on FTruncated.
                if (FWorld.size() >= AMaxIntersections) {
                    FTruncated = true;
                    break;
                }
                const bool inOrder = set.Id(i) < set.Id(j);
                FWorld.push_back(WorldOfVector(*at));
                FFirst.push_back(inOrder ? i : j);
                FSecond.push_back(inOrder ? j : i);
                FTime.push_back(std::max(set.Time(i), set.Time(j)));
                points.push_back(
                    {FWorld.back().X, FWorld.back().Y, FWorld.back().X, FWorld.back().Y});
            }
        begin = end;
    }
    FIndex = TGridIndex(points);
}

size_t TIntersectionSet::ByteSize() const noexcept {
    return FWorld.capacity() * sizeof(TWorldPoint) +
           (FFirst.capacity() + FSecond.capacity()) * sizeof(quint32) +
           FTime.capacity() * sizeof(qint64) + FIndex.ByteSize();
}
