// Angles and coordinates as the panels and the files write them, in degrees with a fixed
// number of decimals. A value that rounds to zero is written "0.0", never "-0.0": a sign
// on nothing reads as a direction west or south of a line that is not there.
#pragma once

#include <QString>

QString FixedDegreesText(double degrees, int decimals);
