// A geodesic line as chords along its great circles: each leg densified in chords of at
// most one degree of arc. The map draws GreatCircleLine; exports write GreatCirclePath, the
// same points with longitudes folded into -180..180.
#pragma once

#include "geo/DestinationPoint.h"

#include <QVector>

using TPath = QVector<TCoordinate>;

// For files: longitudes within -180..180, the path cut into parts where it crosses the
// antimeridian (at the crossing's interpolated latitude) or passes over a pole (up one
// meridian, down the other). One part for a path that stays on one copy of the world; none
// for fewer than two points.
QVector<TPath> GreatCirclePath(const TPath& points);

// For the map: longitudes continuous from the first point's own (a line from 179.9 east
// goes on past 180 instead of reappearing at -180), so that it is drawn as one stroke; cut
// only where it passes over a pole, where its longitude turns by 180 degrees. Each leg ends
// at the longitude its end point is given with when that lies on the drawn side of the world.
QVector<TPath> GreatCircleLine(const TPath& points);
