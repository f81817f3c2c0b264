// The stations layer: a marker for each direction-finding station ("unit") of the network
// (tag 555), its name in its info box and, with station colours on, a ring of the station's
// colour. Hidden sets stay in the layer until it is cleared.
#pragma once

#include "ui/map/MapLayer.h"

const TMapLayerKind& StationsLayer();
