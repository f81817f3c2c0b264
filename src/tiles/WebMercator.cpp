/*
 * Ground metres per pixel: the equator's circumference times the latitude's cosine, divided by the
 * world's pixel width.
 */
#include "tiles/WebMercator.h"

#include "geo/DestinationPoint.h"

double MetresPerPixel(double latitudeDegrees, int zoom) noexcept {
    const double circumference = 2 * std::numbers::pi * EarthRadiusMetres;
    return circumference * std::cos(latitudeDegrees * std::numbers::pi / 180) / WorldPixels(zoom);
}
