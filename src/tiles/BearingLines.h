// The bearing lines of a set at one length. Bearings are whole degrees, so all bearings of
// one station in one degree lie on one line: a set has at most 360 lines per station,
// however many bearings it holds, and the raster layers draw each line once with the
// weight of its bearings. Each line is the great circle that leaves its station at its
// bearing, out to DestinationPoint(station, bearing, length) as the vector path draws it.
//
// A line is traced for a zoom as pixel points, adaptively: a chord is halved until it lies
// within 0.25 px of the great circle, so a short line in Mercator costs a point or two.
// Lines are indexed by their extent in world coordinates (x not wrapped: a line over the
// antimeridian extends beyond 0 or 1). Built once per set and length, then read from
// any number of threads.
#pragma once

#include "data/BearingSet.h"
#include "tiles/GridIndex.h"
#include "tiles/PixelWalk.h"

#include <vector>

class TBearingLines {
public:
    static constexpr int DegreesPerStation = 360;
    // Greatest distance of a chord from the great circle it stands for, pixels.
    static constexpr double ChordTolerancePx = 0.25;

    // The lines of the (station, degree) pairs that occur in the set, ALengthMetres long
    // (negative: the opposite way, as DestinationPoint takes it; longer than the globe's
    // circumference: once round).
    TBearingLines(const TBearingSet& ASet, double ALengthMetres);

    double LengthMetres() const noexcept { return FLengthMetres; }
    // Generation of the set the lines were made from.
    quint64 SetGeneration() const noexcept { return FSetGeneration; }
    // Line number of a station and bearing: station * 360 + degrees.
    static size_t LineOf(size_t station, size_t degrees) noexcept {
        return station * DegreesPerStation + degrees;
    }

    // Line numbers of the present lines whose extent touches rect (world coordinates).
    template <class F>
    void Query(const TWorldRect& rect, F&& visit) const {
        FIndex.Query(rect, [&](uint32_t item) { visit(size_t(FIndexed[item])); });
    }

    // The line traced at a zoom into out (pixels of that zoom, x not wrapped); out is
    // cleared first. Empty for a line of no length. With clip (pixels of that zoom, x not
    // wrapped), stretches that stay well beyond one side of it are left as coarse chords:
    // they draw nothing there, and tracing them finely is most of a tile's work.
    void Trace(size_t line, int zoom, std::vector<TPixelPoint>& out,
               const TWorldRect* clip = nullptr) const;

    size_t ByteSize() const noexcept;

private:
    struct TVector3 {
        double X, Y, Z;
    };
    // Traces [f0, f1] after the point a at f0, halving while the chord strays.
    void Subdivide(size_t line, double scale, double f0, TPixelPoint a, double f1, TPixelPoint b,
                   int depth, const TWorldRect* clip, std::vector<TPixelPoint>& out) const;
    TPixelPoint PixelAt(size_t line, double fraction, double scale, double nearX) const noexcept;

    quint64 FSetGeneration;
    double FLengthMetres;
    double FAngle; // radians of arc, within one circle either way
    // Per station: its position as a unit vector, and the unit vectors east and north there.
    std::vector<TVector3> FStation;
    std::vector<TVector3> FEast;
    std::vector<TVector3> FNorth;
    std::vector<uint32_t> FIndexed; // line number of each indexed box
    TGridIndex FIndex;
};
