// The bearings layer: for each selected bearing, its station's marker and the bearing line
// from the station (tag 6); with station colours on, the station's ring, colour and label.
#pragma once

#include "ui/map/MapLayer.h"

const TMapLayerKind& BearingsLayer();
