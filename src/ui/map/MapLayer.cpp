/*
 * Gives the single static kind object for overlay items, named "overlay".
 */
#include "ui/map/MapLayer.h"

const TMapLayerKind& OverlayLayer() {
    static constexpr TMapLayerKind kind("overlay");
    return kind;
}
