/*
 * Weighs each intersection once against the filter, then for any tile sums a quartic kernel of
 * those weights into square cells and turns the sums into intersections per square kilometre.
 * Evaluate does this summing for rendering, for Cells, for the per-zoom scale and for point
 * lookups alike. Scale finds, once per zoom, the greatest cell value over every tile a shown
 * intersection reaches. Render maps each cell through that scale to an index into a palette
 * holding transparent followed by the Levels colours. The key mixes the set's generation, the
 * filter's hash and the sanitized style, so a change to any of them gives a new key.
 */
#include "tiles/DensityLayer.h"

#include "tiles/ColorRamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The number of legend stops that Stops returns.
constexpr int StopCount = 5;

// A cell side that divides the tile: the cells of all tiles then form one grid per zoom.
int SoundCellPx(int cellPx) {
    // Only powers of two up to the tile side are accepted. Anything else (0, a negative value, 6)
    // falls back to the default side.
    for (int side = 1; side <= TileSizePx; side *= 2)
        if (side == cellPx)
            return cellPx;
    return TDensityStyle{}.CellPx;
}

} // namespace

// The stops are spaced evenly in square-root space, from sqrt(ShownFraction) to 1, then squared
// back to values. For example, with ShownFraction 0.04 and a greatest value of 100: t runs 0.2,
// 0.4, 0.6, 0.8, 1, and the values are 4, 16, 36, 64, 100. The result is empty when nothing is
// shown.
std::vector<TDensityScale::TStop> TDensityScale::Stops() const {
    std::vector<TStop> stops;
    if (MaxPerKm2 <= 0)
        return stops;
    const double t0 = std::sqrt(ShownFraction);
    for (int k = 0; k < StopCount; ++k) {
        const double t = t0 + (1 - t0) * k / (StopCount - 1);
        const double value = MaxPerKm2 * t * t;
        stops.push_back({value, ColourOf(value)});
    }
    return stops;
}

int TDensityScale::LevelOf(double perKm2) const noexcept {
    // The negated comparisons also reject NaN. No greatest value, a zero value, or a value below
    // the shown fraction of the greatest all give -1, which means transparent.
    if (!(MaxPerKm2 > 0) || !(perKm2 >= MaxPerKm2 * ShownFraction) || perKm2 <= 0)
        return -1;
    const double t = std::min(1.0, std::sqrt(perKm2 / MaxPerKm2));
    const double t0 = std::sqrt(ShownFraction);
    // The square-root position is rescaled from t0..1 to 0..1 and rounded to a step. For example,
    // with ShownFraction 0.04 and value 36 of 100: t = 0.6, along = 0.5, and the level is
    // round(31.5) = 32. When ShownFraction is 1, only the greatest value passes, and it takes the
    // top step.
    const double along = t0 < 1 ? std::clamp((t - t0) / (1 - t0), 0.0, 1.0) : 1;
    return int(std::lround(along * (Levels - 1)));
}

// Steps cover the same stretch of the ramp as LevelOf, starting at t0 rather than at 0. Opacity
// rises linearly from AlphaLow at step 0 to AlphaHigh at the top step, and steps above the top are
// capped there.
QRgb TDensityScale::ColourOfLevel(int level) const noexcept {
    if (level < 0)
        return qRgba(0, 0, 0, 0);
    const double along = double(std::min(level, Levels - 1)) / (Levels - 1);
    const double t0 = std::sqrt(ShownFraction);
    const QRgb colour = Viridis(t0 + (1 - t0) * along);
    const double alpha = AlphaLow + (AlphaHigh - AlphaLow) * along;
    return qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(alpha * 255)));
}

QRgb TDensityScale::ColourOf(double perKm2) const noexcept {
    return ColourOfLevel(LevelOf(perKm2));
}

TDensityLayer::TDensityLayer(std::shared_ptr<const TIntersectionSet> AIntersections,
                             TLayerFilter AFilter, TDensityStyle AStyle)
    : FIntersections(std::move(AIntersections)), FFilter(std::move(AFilter)),
      FStyle(std::move(AStyle)) {
    // The style is sanitized before it is hashed: an odd cell side, a non-positive or non-finite
    // radius, and an out-of-range fraction are all replaced or clamped. Two styles that sanitize
    // alike therefore share a key.
    FStyle.CellPx = SoundCellPx(FStyle.CellPx);
    if (!(FStyle.RadiusPx > 0) || !std::isfinite(FStyle.RadiusPx))
        FStyle.RadiusPx = TDensityStyle{}.RadiusPx;
    FStyle.ShownFraction = std::clamp(FStyle.ShownFraction, 0.0, 1.0);

    const TIntersectionSet& points = *FIntersections;
    const TBearingSet& bearings = points.Bearings();
    FWeight.resize(points.Count());
    for (size_t k = 0; k < points.Count(); ++k) {
        // Both bearings of an intersection must pass the station and frequency masks. The time
        // weight is then taken from the intersection's own time.
        const bool passes = PassesStationAndFrequency(FFilter, bearings, points.First(k)) &&
                            PassesStationAndFrequency(FFilter, bearings, points.Second(k));
        FWeight[k] = passes ? TimeWeight(FFilter, points.Time(k)) : 0;
        FShown += FWeight[k] > 0;
    }
    quint64 key = HashMix(HashSeed, points.Generation());
    key = HashMix(key, FFilter.Hash());
    key = HashMix(HashMix(HashMix(key, FStyle.CellPx), FStyle.RadiusPx), FStyle.ShownFraction);
    FKey = HashMix(HashMix(key, FStyle.AlphaLow), FStyle.AlphaHigh);
}

// The query reaches the tile grown by the kernel radius, so points just outside the tile still add
// to its edge cells.
qint64 TDensityLayer::Evaluate(const TTileId& ATile, std::vector<float>& out) const {
    const int n = CellsPerSide();
    out.assign(size_t(n) * size_t(n), 0);
    const double scale = WorldPixels(ATile.Z);
    const TWorldRect pixels = TilePixelRect(ATile);
    const double r = FStyle.RadiusPx;
    const double r2 = r * r;
    const double cell = FStyle.CellPx;
    const TWorldRect reach =
        TWorldRect{pixels.X0 / scale, pixels.Y0 / scale, pixels.X1 / scale, pixels.Y1 / scale}
            .Grown(r / scale);
    qint64 inside = 0;
    // Each copy looks one world width to the left, here, or to the right. Points found in a copy
    // are moved back by that width, so tiles at the antimeridian collect points from across it.
    for (const int copy : {-1, 0, 1})
        FIntersections->Index().Query(reach.Shifted(copy), [&](uint32_t k) {
            const float w = FWeight[k];
            if (w <= 0)
                return;
            const TWorldPoint& world = FIntersections->World(k);
            const double px = (world.X - copy) * scale - pixels.X0;
            const double py = world.Y * scale - pixels.Y0;
            // Only points inside the tile proper are counted, not those in the grown margin. This
            // count becomes the tile's drawn total.
            if (px >= 0 && px < TileSizePx && py >= 0 && py < TileSizePx)
                ++inside;
            // Cell c has its centre at (c + 0.5) * cell, so these bounds keep the cells whose
            // centres lie within r along each axis. For example, px = 20, r = 24, cell 8 gives
            // columns 0 to 5. Column 5 (centre 44) is then dropped by the strict d² < r² test.
            const int c0 = std::max(0, int(std::ceil((px - r) / cell - 0.5)));
            const int c1 = std::min(n - 1, int(std::floor((px + r) / cell - 0.5)));
            const int r0 = std::max(0, int(std::ceil((py - r) / cell - 0.5)));
            const int r1 = std::min(n - 1, int(std::floor((py + r) / cell - 0.5)));
            for (int row = r0; row <= r1; ++row) {
                const double dy = (row + 0.5) * cell - py;
                for (int column = c0; column <= c1; ++column) {
                    const double dx = (column + 0.5) * cell - px;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 < r2) {
                        // The quartic weight is 1 at the point, falls to 0 at the radius, and is
                        // scaled by the intersection's weight.
                        const double u = 1 - d2 / r2;
                        out[size_t(row) * size_t(n) + size_t(column)] += float(w * u * u);
                    }
                }
            }
        });
    // The quartic kernel integrates to one over the disc with 3 / (pi r²) per pixel²;
    // pixels become square kilometres at each row's latitude.
    const double perPixel2 = 3 / (std::numbers::pi * r2);
    for (int row = 0; row < n; ++row) {
        // The area of a pixel depends on latitude, so each row is scaled at the latitude of its
        // cell centres.
        const double latitude = LatitudeOfWorldY((pixels.Y0 + (row + 0.5) * cell) / scale);
        const double kmPerPixel = MetresPerPixel(latitude, ATile.Z) / 1000;
        const double factor = perPixel2 / (kmPerPixel * kmPerPixel);
        for (int column = 0; column < n; ++column)
            out[size_t(row) * size_t(n) + size_t(column)] *= float(factor);
    }
    return inside;
}

// An invalid tile yields an empty vector, not n² zeros.
std::vector<float> TDensityLayer::Cells(const TTileId& ATile) const {
    std::vector<float> cells;
    if (ATile.Valid())
        Evaluate(ATile, cells);
    return cells;
}

const TDensityScale& TDensityLayer::Scale(int AZoom) const {
    // Out-of-range zooms share the scale of the nearest end. call_once makes concurrent first
    // calls compute a zoom once; later calls read the stored scale directly.
    const size_t z = size_t(std::clamp(AZoom, 0, MaxTileZoom));
    std::call_once(FScaleOnce[z], [&] {
        TDensityScale& scale = FScales[z];
        scale.ShownFraction = FStyle.ShownFraction;
        scale.AlphaLow = FStyle.AlphaLow;
        scale.AlphaHigh = FStyle.AlphaHigh;
        // Every tile a shown intersection reaches, once each.
        const double pixels = WorldPixels(int(z));
        const qint64 tiles = qint64(1) << z;
        std::vector<quint64> reached;
        for (size_t k = 0; k < FIntersections->Count(); ++k) {
            if (FWeight[k] <= 0)
                continue;
            const TWorldPoint& p = FIntersections->World(k);
            const auto tileOf = [&](double v) { return qint64(std::floor(v / TileSizePx)); };
            // These are the tiles touched by the square around each shown point's kernel. Rows off
            // the map are dropped, and columns wrap modulo the tile count (at zoom 1, column -1
            // becomes 1). Each tile is packed as row in the high 32 bits and column in the low 32
            // bits.
            for (qint64 ty = tileOf(p.Y * pixels - FStyle.RadiusPx);
                 ty <= tileOf(p.Y * pixels + FStyle.RadiusPx); ++ty)
                for (qint64 tx = tileOf(p.X * pixels - FStyle.RadiusPx);
                     tx <= tileOf(p.X * pixels + FStyle.RadiusPx); ++tx)
                    if (ty >= 0 && ty < tiles)
                        reached.push_back((quint64(ty) << 32) |
                                          quint64((tx % tiles + tiles) % tiles));
        }
        // Sorting and removing duplicates evaluates each tile once. The greatest value stays 0
        // when nothing is shown.
        std::sort(reached.begin(), reached.end());
        reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
        std::vector<float> cells;
        for (const quint64 key : reached) {
            Evaluate({int(z), int(key & 0xFFFFFFFFu), int(key >> 32)}, cells);
            for (const float v : cells)
                scale.MaxPerKm2 = std::max(scale.MaxPerKm2, double(v));
        }
    });
    return FScales[z];
}

TTileImage TDensityLayer::Render(const TTileId& ATile) const {
    // An invalid tile or a layer with nothing shown yields a blank tile with nothing drawn.
    TTileImage result{BlankTile(), 0};
    if (!ATile.Valid() || FShown == 0)
        return result;
    std::vector<float> cells;
    result.Drawn = Evaluate(ATile, cells);
    const TDensityScale& scale = Scale(ATile.Z);
    // One palette for every tile of the zoom: transparent, then the steps of the ramp.
    QList<QRgb> palette{qRgba(0, 0, 0, 0)};
    for (int level = 0; level < TDensityScale::Levels; ++level)
        palette.push_back(scale.ColourOfLevel(level));
    result.Image.setColorTable(palette);
    const int n = CellsPerSide();
    const int side = FStyle.CellPx;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            // LevelOf's -1 becomes palette index 0, which is transparent, and step k becomes index
            // k + 1. Each cell fills a CellPx square, one index byte per pixel.
            const int level = scale.LevelOf(cells[size_t(row) * size_t(n) + size_t(column)]);
            for (int y = row * side; y < (row + 1) * side; ++y) {
                uchar* line = result.Image.scanLine(y);
                std::fill(line + column * side, line + (column + 1) * side, uchar(level + 1));
            }
        }
    return result;
}

TDensityHit TDensityLayer::DensestCell(const TCoordinate& APoint, int AZoom,
                                       double ATolerancePx) const {
    TDensityHit hit;
    // A bad zoom, a non-finite point, or a negative or NaN tolerance returns a hit with Found
    // false.
    if (AZoom < 0 || AZoom > MaxTileZoom || !std::isfinite(APoint.Latitude) ||
        !std::isfinite(APoint.Longitude) || !(ATolerancePx >= 0))
        return hit;
    const double scale = WorldPixels(AZoom);
    TWorldPoint at = WorldOf(APoint.Latitude, APoint.Longitude);
    // The point's x is wrapped into 0..1 before it becomes pixels.
    at.X -= std::floor(at.X);
    const double px = at.X * scale;
    const double py = at.Y * scale;
    const int n = CellsPerSide();
    const double cell = FStyle.CellPx;
    const qint64 tiles = qint64(1) << AZoom;
    double bestX = 0, bestY = 0;
    std::vector<float> cells;
    const auto tileOf = [](double v) { return qint64(std::floor(v / TileSizePx)); };
    for (qint64 ty = tileOf(py - ATolerancePx); ty <= tileOf(py + ATolerancePx); ++ty)
        for (qint64 tx = tileOf(px - ATolerancePx); tx <= tileOf(px + ATolerancePx); ++tx) {
            if (ty < 0 || ty >= tiles)
                continue;
            // Column indices wrap, but cell centres are measured from the unwrapped tx. A tile
            // reached across the antimeridian therefore keeps its place beside the point.
            const TTileId tile{AZoom, int((tx % tiles + tiles) % tiles), int(ty)};
            Evaluate(tile, cells);
            for (int row = 0; row < n; ++row)
                for (int column = 0; column < n; ++column) {
                    const double cx = double(tx * TileSizePx) + (column + 0.5) * cell;
                    const double cy = double(ty * TileSizePx) + (row + 0.5) * cell;
                    const double value = cells[size_t(row) * size_t(n) + size_t(column)];
                    // The strict greater-than keeps the first cell found among equal values, and
                    // cells with value 0 are never chosen.
                    if (std::hypot(cx - px, cy - py) <= ATolerancePx && value > 0 &&
                        value > hit.PerKm2) {
                        hit.Found = true;
                        hit.PerKm2 = value;
                        bestX = cx;
                        bestY = cy;
                    }
                }
        }
    if (!hit.Found)
        return hit;
    hit.Centre = {LatitudeOfWorldY(bestY / scale), LongitudeOfWorldX(bestX / scale)};
    const double half = cell / 2;
    const TWorldRect box{(bestX - half) / scale, (bestY - half) / scale, (bestX + half) / scale,
                         (bestY + half) / scale};
    // The cell box can lie beyond 0..1 in x, so the three world copies are searched. The half-open
    // bounds count a point on a shared edge in one cell only.
    for (const int copy : {-1, 0, 1})
        FIntersections->Index().Query(box.Shifted(copy), [&](uint32_t k) {
            const TWorldPoint& p = FIntersections->World(k);
            const double x = p.X - copy;
            if (FWeight[k] > 0 && x >= box.X0 && x < box.X1 && p.Y >= box.Y0 && p.Y < box.Y1)
                ++hit.Intersections;
        });
    return hit;
}
