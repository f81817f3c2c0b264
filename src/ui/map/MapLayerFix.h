// The fix layer: the position estimated from the drawn bearings (tag 557) and its 95 % error
// ellipse, beneath the bearing lines.
#pragma once

#include "ui/map/MapLayer.h"

const TMapLayerKind& FixLayer();
