/*
 * Gives the single static kind object of the fix layer, named "fix".
 */
#include "ui/map/MapLayerFix.h"

const TMapLayerKind& FixLayer() {
    static constexpr TMapLayerKind kind("fix");
    return kind;
}
