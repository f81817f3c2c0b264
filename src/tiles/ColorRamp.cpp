/*
 * Maps a value to an opaque colour by interpolating linearly between nine evenly spaced stops.
 */
#include "tiles/ColorRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct TStop {
    int R, G, B;
};

constexpr std::array<TStop, 9> Stops{{
    {68, 1, 84},
    {71, 44, 122},
    {59, 81, 139},
    {44, 113, 142},
    {33, 144, 141},
    {39, 173, 129},
    {92, 200, 99},
    {170, 220, 50},
    {253, 231, 37},
}};

} // namespace

QRgb Viridis(double t) noexcept {
    // A non-finite t counts as 0. After clamping, t is spread over the eight gaps between stops.
    const double x = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * (Stops.size() - 1);
    // Capping k at the second-to-last stop lets t = 1 land on the last gap with f = 1, rather than
    // reading past the table. For example, t = 0.5 gives x = 4, k = 4 and f = 0, which is stop 4
    // exactly.
    const size_t k = std::min(size_t(x), Stops.size() - 2);
    const double f = x - double(k);
    const auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
    const TStop& a = Stops[k];
    const TStop& b = Stops[k + 1];
    return qRgb(mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B));
}
