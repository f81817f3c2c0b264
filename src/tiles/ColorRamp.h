// Viridis, the perceptually uniform colour ramp of matplotlib (van der Walt and Smith,
// 2015, public domain), from dark violet through blue and green to yellow: lightness grows
// steadily along it, so more reads as brighter for every viewer, colour-blind ones too,
// and the low end stays visible on the dark base map.
#pragma once

#include <QColor>

// The ramp's colour at t in 0..1 (clamped), opaque: linear between nine stops sampled
// evenly from matplotlib's table.
QRgb Viridis(double t) noexcept;
