// The plain line walk under the raster layers: a segment in pixel coordinates of a zoom
// lights one pixel per pixel centre along its major axis (the pixel that holds the segment
// there). Which pixels light depends only on the segment, never on the tile being drawn,
// so tiles abut without seams. A segment covers the centres from its start up to, not
// including, its end, so the segments of a path light each pixel of a joint once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct TPixelPoint {
    double X = 0; // pixels of the zoom, from the world's west edge
    double Y = 0; // pixels of the zoom, from the world's north edge
};

// A square of pixels of the zoom: [Left, Left + Size) by [Top, Top + Size).
struct TPixelWindow {
    int64_t Left = 0;
    int64_t Top = 0;
    int Size = 0;
};

// Calls plot(column, row), counted from the window's top-left, for each pixel of the
// segment from a to b that lies in the window. Returns how many it plotted.
template <class F>
int WalkSegment(TPixelPoint a, TPixelPoint b, const TPixelWindow& w, F&& plot) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const double major0 = alongX ? a.X : a.Y;
    const double major1 = alongX ? b.X : b.Y;
    const double minor0 = alongX ? a.Y : a.X;
    const double d = major1 - major0;
    if (d == 0 || !std::isfinite(d))
        return 0;
    const double slope = (alongX ? dy : dx) / d;
    // Pixel centres i + 0.5 from the start (included) to the end (excluded).
    int64_t first, last;
    if (d > 0) {
        first = int64_t(std::ceil(major0 - 0.5));
        last = int64_t(std::ceil(major1 - 0.5)) - 1;
    } else {
        first = int64_t(std::floor(major1 - 0.5)) + 1;
        last = int64_t(std::floor(major0 - 0.5));
    }
    const int64_t majorLeft = alongX ? w.Left : w.Top;
    const int64_t minorLeft = alongX ? w.Top : w.Left;
    first = std::max(first, majorLeft);
    last = std::min(last, majorLeft + w.Size - 1);
    int plotted = 0;
    for (int64_t i = first; i <= last; ++i) {
        const double minor = minor0 + (double(i) + 0.5 - major0) * slope;
        const int64_t m = int64_t(std::floor(minor)) - minorLeft;
        if (m < 0 || m >= w.Size)
            continue;
        const int local = int(i - majorLeft);
        if (alongX)
            plot(local, int(m));
        else
            plot(int(m), local);
        ++plotted;
    }
    return plotted;
}

// Distance, pixels, from p to the segment from a to b.
inline double DistanceToSegment(TPixelPoint p, TPixelPoint a, TPixelPoint b) noexcept {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}
