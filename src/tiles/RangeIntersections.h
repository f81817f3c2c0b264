// The intersections (fixes) of a range, computed from its bearings by the rule of the
// server's lodvar.fn_bearing_intersection: every pair of bearings of one command from two
// different stations whose great circles cross ahead of both stations and less than a
// quarter of the globe from each. The server gives them one command at a time only; here
// a whole range is done at once. Points are kept in world coordinates with a grid index,
// for the density layer.
#pragma once

#include "data/BearingSet.h"
#include "geo/DestinationPoint.h"
#include "tiles/GridIndex.h"

#include <memory>
#include <optional>
#include <vector>

// The crossing of the great circles from two stations along two bearings, degrees
// clockwise from north, by the server's rule; none when the circles coincide or no
// crossing lies ahead of both stations within a quarter of the globe.
std::optional<TCoordinate> BearingIntersection(const TCoordinate& AStation1,
                                               double ABearing1Degrees,
                                               const TCoordinate& AStation2,
                                               double ABearing2Degrees);

class TIntersectionSet {
public:
    // All intersections of the set's commands, at most AMaxIntersections of them (a
    // command with many bearings has many pairs); Truncated() tells when some were left.
    TIntersectionSet(std::shared_ptr<const TBearingSet> ABearings, size_t AMaxIntersections);

    const TBearingSet& Bearings() const noexcept { return *FBearings; }
    // Identifies this content among all intersection sets of the process.
    quint64 Generation() const noexcept { return FGeneration; }

    size_t Count() const noexcept { return FWorld.size(); }
    const TWorldPoint& World(size_t i) const noexcept { return FWorld[i]; }
    // The two bearings (indices in Bearings()), the first the one with the smaller id.
    quint32 First(size_t i) const noexcept { return FFirst[i]; }
    quint32 Second(size_t i) const noexcept { return FSecond[i]; }
    // The later of the two bearings' times.
    qint64 Time(size_t i) const noexcept { return FTime[i]; }
    bool Truncated() const noexcept { return FTruncated; }

    const TGridIndex& Index() const noexcept { return FIndex; }
    size_t ByteSize() const noexcept;

private:
    std::shared_ptr<const TBearingSet> FBearings;
    quint64 FGeneration;
    std::vector<TWorldPoint> FWorld;
    std::vector<quint32> FFirst;
    std::vector<quint32> FSecond;
    std::vector<qint64> FTime;
    bool FTruncated = false;
    TGridIndex FIndex;
};
