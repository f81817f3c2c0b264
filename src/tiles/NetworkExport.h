// What the map shows of the network picture, taken out of the program: the raster layers of
// a view composed into one image at the view's size, and the density cells of a view above
// a threshold as GeoJSON (one Polygon per cell, property "density").
//
// A view is the page's: its centre, Leaflet's zoom (fractional steps allowed) and its size
// in pixels. Layers are drawn at the whole zoom nearest to it, the zoom of the tiles the
// page asks for, and the image is scaled to the view's size.
#pragma once

#include "geo/DestinationPoint.h"
#include "tiles/RasterLayer.h"

#include <QByteArray>
#include <QImage>
#include <memory>
#include <vector>

class TDensityLayer;

struct TMapViewport {
    TCoordinate Centre; // degrees
    double Zoom = 0;    // Leaflet's zoom
    int WidthPx = 0;
    int HeightPx = 0;

    // A finite centre, a zoom within the tiles' range and a size of 1..16384 pixels a side.
    bool Valid() const noexcept;
    // The whole zoom whose tiles show the view.
    int TileZoom() const noexcept;
    // The view's rectangle in pixels of TileZoom(), x not wrapped.
    TWorldRect PixelRect() const noexcept;
};

// The tiles under the view (columns wrapped into the world, each once), the one nearest
// its centre first, as a page asks for them; none for an invalid view.
std::vector<TTileId> ViewTiles(const TMapViewport& AView);

// The layers, bottom first, composed over a transparent image of the view's size; a null
// image for an invalid view.
QImage ComposeView(const std::vector<std::shared_ptr<const TRasterLayer>>& ALayers,
                   const TMapViewport& AView);

// The density cells of the view's tiles whose value (intersections per km²) is above
// AThresholdPerKm2, as a GeoJSON FeatureCollection in longitude, latitude order; empty
// features for an invalid view.
QByteArray DensityCellsGeoJson(const TDensityLayer& ALayer, const TMapViewport& AView,
                               double AThresholdPerKm2);
