#include "tiles/GridIndex.h"

#include <cmath>
#include <limits>

namespace {

// Cells per side at most: the cell table stays within a few megabytes.
constexpr int MaxCellsPerSide = 2048;
// Items per cell aimed at for points spread evenly.
constexpr double ItemsPerCell = 4;

} // namespace

TGridIndex::TGridIndex(std::span<const TWorldRect> boxes) : FBoxes(boxes.begin(), boxes.end()) {
    if (FBoxes.empty())
        return;
    constexpr double Inf = std::numeric_limits<double>::infinity();
    FBounds = {Inf, Inf, -Inf, -Inf};
    double extent = 0;
    for (const TWorldRect& b : FBoxes) {
        FBounds = {std::min(FBounds.X0, b.X0), std::min(FBounds.Y0, b.Y0),
                   std::max(FBounds.X1, b.X1), std::max(FBounds.Y1, b.Y1)};
        extent += (b.X1 - b.X0) + (b.Y1 - b.Y0);
    }
    const double width = std::max(FBounds.X1 - FBounds.X0, 1e-12);
    const double height = std::max(FBounds.Y1 - FBounds.Y0, 1e-12);
    const double items = double(FBoxes.size());
    // Cells about as large as an average box, so that a box sits in a few of them, and no
    // smaller than what holds a few points of an even spread.
    const double cell =
        std::max(extent / (2 * items), std::sqrt(width * height * ItemsPerCell / items));
    FColumns = std::clamp(int(std::ceil(width / cell)), 1, MaxCellsPerSide);
    FRows = std::clamp(int(std::ceil(height / cell)), 1, MaxCellsPerSide);
    FCellWidth = width / FColumns;
    FCellHeight = height / FRows;

    const size_t cells = size_t(FColumns) * size_t(FRows);
    FStart.assign(cells + 1, 0);
    for (const TWorldRect& b : FBoxes)
        for (int cy = CellY(b.Y0); cy <= CellY(b.Y1); ++cy)
            for (int cx = CellX(b.X0); cx <= CellX(b.X1); ++cx)
                ++FStart[size_t(cy) * size_t(FColumns) + size_t(cx) + 1];
    for (size_t c = 0; c < cells; ++c)
        FStart[c + 1] += FStart[c];
    FItems.resize(FStart[cells]);
    std::vector<uint32_t> fill(FStart.begin(), FStart.end() - 1);
    for (uint32_t item = 0; item < FBoxes.size(); ++item) {
        const TWorldRect& b = FBoxes[item];
        for (int cy = CellY(b.Y0); cy <= CellY(b.Y1); ++cy)
            for (int cx = CellX(b.X0); cx <= CellX(b.X1); ++cx)
                FItems[fill[size_t(cy) * size_t(FColumns) + size_t(cx)]++] = item;
    }
}

size_t TGridIndex::ByteSize() const noexcept {
    return FBoxes.capacity() * sizeof(TWorldRect) + FStart.capacity() * sizeof(uint32_t) +
           FItems.capacity() * sizeof(uint32_t);
}
