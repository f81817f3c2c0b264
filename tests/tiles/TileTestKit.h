// Helpers of the tile suites: small bearing sets, tile mosaics, and the pixel of a point
// computed independently of the renderer (the textbook Web Mercator formulas).
#pragma once

#include "data/BearingSet.h"
#include "tiles/RasterLayer.h"

#include <QImage>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

struct TKitStation {
    double Latitude;
    double Longitude;
};

struct TKitBearing {
    int Station;
    int Degrees;
    qint64 Time = 0;
    qint32 Command = 1;
};

inline std::shared_ptr<const TBearingSet> MakeSet(const std::vector<TKitStation>& stations,
                                                  const std::vector<TKitBearing>& bearings) {
    TBearingSetBuilder builder;
    for (size_t s = 0; s < stations.size(); ++s)
        builder.AddStation(qint32(s + 1), QStringLiteral("S%1").arg(s + 1), stations[s].Latitude,
                           stations[s].Longitude);
    qint32 id = 1;
    for (const TKitBearing& b : bearings)
        builder.AddBearing(id++, b.Command, b.Station, b.Degrees, b.Time, 0);
    return builder.Finish();
}

inline constexpr double Rad = std::numbers::pi / 180;

// Initial bearing from a to b, degrees clockwise from north (the textbook formula).
inline double BearingTo(const TKitStation& a, double latitude, double longitude) {
    const double phi1 = a.Latitude * Rad, phi2 = latitude * Rad;
    const double dLambda = (longitude - a.Longitude) * Rad;
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x =
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    return std::fmod(std::atan2(y, x) / Rad + 360, 360);
}

// Global pixel of a point at a zoom, x wrapped into the world.
inline std::pair<double, double> PixelOf(double latitude, double longitude, int zoom) {
    const double world = 256.0 * std::pow(2.0, zoom);
    const double phi = latitude * std::numbers::pi / 180;
    double x = (longitude + 180) / 360;
    x -= std::floor(x);
    const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2;
    return {x * world, y * world};
}

// The tiles [x0, x0 + n) by [y0, y0 + n) of a zoom rendered and put side by side.
inline QImage Mosaic(const TRasterLayer& layer, int zoom, int x0, int y0, int n) {
    QImage mosaic(256 * n, 256 * n, QImage::Format_ARGB32);
    mosaic.fill(Qt::transparent);
    for (int ty = 0; ty < n; ++ty)
        for (int tx = 0; tx < n; ++tx) {
            const QImage tile =
                layer.Render({zoom, x0 + tx, y0 + ty}).Image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < 256; ++y)
                std::memcpy(mosaic.scanLine(ty * 256 + y) + tx * 256 * sizeof(QRgb),
                            tile.constScanLine(y), 256 * sizeof(QRgb));
        }
    return mosaic;
}

// Whether the pixel is drawn; the image is ARGB32 or paletted.
inline bool Lit(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    if (image.format() == QImage::Format_ARGB32)
        return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) > 0;
    return qAlpha(image.pixel(x, y)) > 0;
}

inline int LitCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Lit(image, x, y);
    return count;
}
