// Tile archives drawn here, for the demo and for tests and benchmarks that need a real
// one: over a rectangle, at each zoom level of a range, a graticule labelled in degrees on
// a light translucent tint (the base map beneath shows through), each tile marked with its
// z/x/y. Written as MBTiles: PNG tiles, rows counted from the south, and the metadata
// name, format, bounds, minzoom and maxzoom.
#pragma once

#include "tiles/MbTiles.h"

#include <QString>

struct TDemoTiles {
    QString Name;
    TTileBounds Bounds;
    int MinZoom = 0;
    int MaxZoom = 0;
};

// The demo network's operating area at zoom levels 3 to 10 (about 3 300 tiles).
TDemoTiles DemoOperatingAreaTiles();

// The columns or rows of the tiles that cover the bounds at zoom z, from the west or the
// north (as the map counts them), both ends included.
struct TTileSpan {
    int First = 0;
    int Last = 0;
};
TTileSpan TileColumnsOf(const TTileBounds& bounds, int z);
TTileSpan TileRowsOf(const TTileBounds& bounds, int z);

// Draws the archive into the file, which it replaces only once the archive is whole;
// returns the number of tiles. Needs a QGuiApplication (the labels use its fonts).
// Raises Exception naming the file when it cannot be written.
int WriteDemoTiles(const QString& fileName, const TDemoTiles& tiles);
