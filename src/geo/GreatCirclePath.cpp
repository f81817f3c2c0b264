#include "geo/GreatCirclePath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180;
constexpr double StepDegrees = 1; // the page's chord length, degrees of arc
constexpr double Tiny = 1e-12;

struct TVector {
    double X, Y, Z;
};

TVector ToVector(const TCoordinate& c) {
    const double phi = c.Latitude * Rad;
    const double lambda = c.Longitude * Rad;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

// Appends the points from a to b along their great circle (a itself only when first).
void Densify(const TCoordinate& a, const TCoordinate& b, TPath& out, bool first) {
    const TVector va = ToVector(a);
    const TVector vb = ToVector(b);
    const double cx = va.Y * vb.Z - va.Z * vb.Y;
    const double cy = va.Z * vb.X - va.X * vb.Z;
    const double cz = va.X * vb.Y - va.Y * vb.X;
    const double dot = va.X * vb.X + va.Y * vb.Y + va.Z * vb.Z;
    const double delta = std::atan2(std::hypot(cx, cy, cz), dot);
    const double sinDelta = std::sin(delta);
    // Equal or antipodal points: no single great circle, the chord stands in.
    const bool chord = sinDelta < Tiny;
    const int n = chord ? 1 : std::max(1, int(std::ceil(delta / Rad / StepDegrees)));
    for (int k = first ? 0 : 1; k <= n; ++k) {
        const double f = double(k) / n;
        TVector v;
        if (chord) {
            v = f < 0.5 ? va : vb;
        } else {
            const double wa = std::sin((1 - f) * delta) / sinDelta;
            const double wb = std::sin(f * delta) / sinDelta;
            v = {wa * va.X + wb * vb.X, wa * va.Y + wb * vb.Y, wa * va.Z + wb * vb.Z};
        }
        const double horizontal = std::hypot(v.X, v.Y);
        const double latitude = std::atan2(v.Z, horizontal) / Rad;
        // At a pole the longitude is undefined: the previous one is kept.
        const double longitude =
            horizontal < Tiny && !out.isEmpty() ? out.back().Longitude : std::atan2(v.Y, v.X) / Rad;
        out.append({latitude, longitude});
    }
}

bool OverPole(const TCoordinate& p, const TCoordinate& q) {
    return std::abs(std::abs(std::remainder(q.Longitude - p.Longitude, 360)) - 180) < 1e-6;
}

QVector<TPath> SplitPath(const TPath& points) {
    QVector<TPath> parts{{points.front()}};
    for (qsizetype i = 1; i < points.size(); ++i) {
        const TCoordinate& p = points[i - 1];
        const TCoordinate& q = points[i];
        const double d = q.Longitude - p.Longitude;
        if (OverPole(p, q)) {
            const double pole = p.Latitude + q.Latitude >= 0 ? 90 : -90;
            parts.back().append({pole, p.Longitude});
            parts.append({{pole, q.Longitude}, q});
        } else if (std::abs(d) > 180) {
            const double qLongitude = q.Longitude - 360 * (d > 0 ? 1 : -1);
            const double edge = p.Longitude >= 0 ? 180 : -180;
            const double t = (edge - p.Longitude) / (qLongitude - p.Longitude);
            const double latitude = p.Latitude + t * (q.Latitude - p.Latitude);
            parts.back().append({latitude, edge});
            parts.append({{latitude, -edge}, q});
        } else {
            parts.back().append(q);
        }
    }
    return parts;
}

// The longitude equal to `longitude` modulo 360 that lies nearest to `reference`.
double Near(double longitude, double reference) {
    return reference + std::remainder(longitude - reference, 360);
}

} // namespace

QVector<TPath> GreatCirclePath(const TPath& points) {
    if (points.size() < 2)
        return {};
    TPath dense;
    for (qsizetype i = 1; i < points.size(); ++i)
        Densify(points[i - 1], points[i], dense, i == 1);
    return SplitPath(dense);
}

QVector<TPath> GreatCircleLine(const TPath& points) {
    if (points.size() < 2)
        return {};
    QVector<TPath> parts{{points.front()}};
    for (qsizetype i = 1; i < points.size(); ++i) {
        TPath leg;
        Densify(points[i - 1], points[i], leg, true);
        // After a pole the line runs down the end point's meridian: its parts take the end
        // point's own longitude as reference, so that a leg ends where it was asked to.
        const double end = points[i].Longitude;
        for (qsizetype k = 1; k < leg.size(); ++k) {
            TCoordinate q = leg[k];
            const TCoordinate p = parts.back().back();
            if (OverPole(p, q)) {
                const double pole = p.Latitude + q.Latitude >= 0 ? 90 : -90;
                q.Longitude = Near(q.Longitude, end);
                parts.back().append({pole, p.Longitude});
                parts.append({{pole, q.Longitude}});
            } else {
                q.Longitude = Near(q.Longitude, p.Longitude);
            }
            parts.back().append(q);
        }
        // The exact end, unless it was given on another copy of the world than drawn.
        TCoordinate& last = parts.back().back();
        if (std::abs(last.Longitude - end) < 1e-6) {
            last = points[i];
        }
    }
    return parts;
}
