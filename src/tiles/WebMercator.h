// Web Mercator as the map page's tiles use it: "world" coordinates run from 0 to 1, x from
// longitude -180 eastwards (not wrapped: a longitude beyond 180 lies beyond 1), y from the
// northern edge (latitude 85.0511) southwards. At zoom z the world is 256 * 2^z pixels wide;
// tile (z, x, y) covers pixels [256x, 256x + 256) by [256y, 256y + 256), y from the north.
#pragma once

#include <cmath>
#include <numbers>

inline constexpr int TileSizePx = 256;
inline constexpr int MaxTileZoom = 22;
// Beyond this latitude, degrees, the square world ends; points further out are clamped.
inline constexpr double MercatorLatitudeLimit = 85.0511287798066;

struct TWorldPoint {
    double X = 0; // 0 at longitude -180, 1 at +180
    double Y = 0; // 0 at the northern limit, 1 at the southern
};

// A rectangle of world or pixel coordinates, [X0, X1) by [Y0, Y1).
struct TWorldRect {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;

    TWorldRect Grown(double by) const noexcept { return {X0 - by, Y0 - by, X1 + by, Y1 + by}; }
    TWorldRect Shifted(double dx) const noexcept { return {X0 + dx, Y0, X1 + dx, Y1}; }
};

struct TTileId {
    int Z = 0;
    int X = 0;
    int Y = 0;
    bool operator==(const TTileId&) const = default;

    // Zoom within 0..MaxTileZoom and the column and row within the world.
    bool Valid() const noexcept { return Z >= 0 && Z <= MaxTileZoom && InWorld(X) && InWorld(Y); }

private:
    bool InWorld(int v) const noexcept { return v >= 0 && v < (1 << Z); }
};

// Pixels across the world at a zoom.
inline double WorldPixels(int zoom) noexcept {
    return std::ldexp(double(TileSizePx), zoom);
}

// World y from the sine of the latitude, clamped to the square world.
inline double WorldYOfSinLatitude(double sinLatitude) noexcept {
    constexpr double Limit = 0.9999999999; // sin of about 89.9992 degrees, safely finite
    const double s = sinLatitude > Limit ? Limit : (sinLatitude < -Limit ? -Limit : sinLatitude);
    const double y = 0.5 - std::atanh(s) / (2 * std::numbers::pi);
    return y < 0 ? 0 : (y > 1 ? 1 : y);
}

inline TWorldPoint WorldOf(double latitudeDegrees, double longitudeDegrees) noexcept {
    return {(longitudeDegrees + 180) / 360,
            WorldYOfSinLatitude(std::sin(latitudeDegrees * std::numbers::pi / 180))};
}

inline double LatitudeOfWorldY(double y) noexcept {
    return std::atan(std::sinh((1 - 2 * y) * std::numbers::pi)) * 180 / std::numbers::pi;
}

inline double LongitudeOfWorldX(double x) noexcept {
    return x * 360 - 180;
}

// The tile's rectangle in pixels of its zoom.
inline TWorldRect TilePixelRect(const TTileId& tile) noexcept {
    return {double(tile.X) * TileSizePx, double(tile.Y) * TileSizePx,
            double(tile.X + 1) * TileSizePx, double(tile.Y + 1) * TileSizePx};
}

// Metres on the ground per pixel at a latitude and zoom (sphere of radius 6378137 m).
double MetresPerPixel(double latitudeDegrees, int zoom) noexcept;
