// The intersections layer: for each selected intersection its marker with the info box and
// the two bearing lines that cross there. The page keeps the info boxes of this layer from
// covering one another.
#pragma once

#include "ui/map/MapLayer.h"

const TMapLayerKind& IntersectionsLayer();
