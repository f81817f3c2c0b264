/*
 * Gives the single static kind object of the intersections layer, named "intersections".
 */
#include "ui/map/MapLayerIntersections.h"

const TMapLayerKind& IntersectionsLayer() {
    static constexpr TMapLayerKind kind("intersections");
    return kind;
}
