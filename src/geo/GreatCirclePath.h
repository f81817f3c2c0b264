// A geodesic line as the map page draws it: each leg densified along its great circle in
// chords of at most one degree of arc, longitudes within -180..180, and the path cut into
// parts where it crosses the antimeridian (at the crossing's interpolated latitude) or
// passes over a pole (up one meridian, down the other). Exports use it so that a file
// shows the same line as the map.
#pragma once

#include "geo/DestinationPoint.h"

#include <QVector>

using TPath = QVector<TCoordinate>;

// One part for a path that stays on one copy of the world; none for fewer than two points.
QVector<TPath> GreatCirclePath(const TPath& points);
