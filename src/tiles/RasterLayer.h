// A layer of the map drawn in C++ into 256 x 256 tiles: what the tile service renders,
// caches and serves. A layer is immutable once made (a new state is a new layer), so any
// thread may render its tiles at any time; its key names its state for the cache.
#pragma once

#include "tiles/WebMercator.h"

#include <QImage>
#include <QtGlobal>

// A rendered tile: the image (ARGB or paletted, transparent where nothing is drawn) and
// how much of the layer's data it shows.
struct TTileImage {
    QImage Image;
    qint64 Drawn = 0; // bearings (or intersections) with at least one pixel in the tile
};

// A 256 x 256 tile with nothing drawn on it (paletted, one transparent colour).
QImage BlankTile();

// Whether nothing is drawn on the image: every pixel fully transparent.
bool IsBlank(const QImage& AImage);

class TRasterLayer {
public:
    virtual ~TRasterLayer() = default;
    // Equal for two layers exactly when they draw the same tiles: the data's generation,
    // the filters, the time window, the line length, the colours and the style.
    virtual quint64 Key() const noexcept = 0;
    // The tile; an invalid tile id gives an empty (transparent) one.
    virtual TTileImage Render(const TTileId& ATile) const = 0;
};
