/*
 * Gives the single static kind object of the bearings layer, named "bearings".
 */
#include "ui/map/MapLayerBearings.h"

const TMapLayerKind& BearingsLayer() {
    static constexpr TMapLayerKind kind("bearings");
    return kind;
}
