// The tile archive layer: raster tiles of a local archive, which the program serves to the
// page (TMbTilesLayer), between the base map and any online tiles, with an entry in the
// page's layer control. A state kind: the whole layer goes each time it changes.
#pragma once

#include "tiles/MbTiles.h"
#include "ui/map/MapLayer.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the page needs of an archive. The view's zoom keeps within the layer's range while
// it is the only tile layer shown; outside its range the layer shows nothing.
struct TMapTileLayer {
    QString Name;        // plain text
    QString UrlTemplate; // with {z}, {x} and {y}; y counted from the north
    int MinZoom = 0;
    int MaxZoom = 0;
    std::optional<TTileBounds> Bounds; // degrees; no tiles are asked for outside it
    bool operator==(const TMapTileLayer&) const = default;
};

const TMapLayerKind& TileArchiveLayer();

// The archive's part of a page message; none: no archive (an empty part).
QByteArray TileArchivePart(const std::optional<TMapTileLayer>& layer);
