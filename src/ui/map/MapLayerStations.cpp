/*
 * Gives the stations layer its kind, one static instance shared by every call.
 */
#include "ui/map/MapLayerStations.h"

const TMapLayerKind& StationsLayer() {
    static constexpr TMapLayerKind kind("stations");
    return kind;
}
