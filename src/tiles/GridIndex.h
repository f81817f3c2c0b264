// A spatial index of boxes in world coordinates: a uniform grid over the boxes' extent,
// each box listed in every cell it overlaps (cells and lists in two flat arrays). A query
// visits each box that touches the query rectangle exactly once. Built once, then read
// from any number of threads.
//
// Chosen over a library R-tree: the boxes are few and alike (a line of one length from
// each of a few hundred stations per degree, or points), which a uniform grid suits; it
// answers a tile's query in microseconds (bench_Tiles, BM_LineIndex, beside a plain scan).
#pragma once

#include "tiles/WebMercator.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

class TGridIndex {
public:
    TGridIndex() = default;
    // Box i is item i. Points are boxes of no extent.
    explicit TGridIndex(std::span<const TWorldRect> boxes);

    // Calls visit(item) for every item whose box touches rect (edges included).
    template <class F>
    void Query(const TWorldRect& rect, F&& visit) const {
        if (FItems.empty() || rect.X1 < FBounds.X0 || rect.X0 > FBounds.X1 ||
            rect.Y1 < FBounds.Y0 || rect.Y0 > FBounds.Y1)
            return;
        const int cx0 = CellX(rect.X0), cx1 = CellX(rect.X1);
        const int cy0 = CellY(rect.Y0), cy1 = CellY(rect.Y1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const size_t cell = size_t(cy) * size_t(FColumns) + size_t(cx);
                for (uint32_t k = FStart[cell]; k < FStart[cell + 1]; ++k) {
                    const uint32_t item = FItems[k];
                    const TWorldRect& box = FBoxes[item];
                    if (box.X0 > rect.X1 || rect.X0 > box.X1 || box.Y0 > rect.Y1 ||
                        rect.Y0 > box.Y1)
                        continue;
                    // An item in several cells is reported from the cell that holds the
                    // top-left corner of its overlap with the query only.
                    if (CellX(std::max(box.X0, rect.X0)) == cx &&
                        CellY(std::max(box.Y0, rect.Y0)) == cy)
                        visit(item);
                }
            }
    }

    size_t ByteSize() const noexcept;

private:
    int CellX(double x) const noexcept {
        return std::clamp(int((x - FBounds.X0) / FCellWidth), 0, FColumns - 1);
    }
    int CellY(double y) const noexcept {
        return std::clamp(int((y - FBounds.Y0) / FCellHeight), 0, FRows - 1);
    }

    TWorldRect FBounds;
    int FColumns = 1;
    int FRows = 1;
    double FCellWidth = 1;
    double FCellHeight = 1;
    std::vector<TWorldRect> FBoxes;
    std::vector<uint32_t> FStart; // first entry of each cell in FItems, and the end
    std::vector<uint32_t> FItems;
};
