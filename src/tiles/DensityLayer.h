// The density of the shown intersections as a raster layer: a kernel density estimate on
// square cells of a fixed size in pixels, so the cells (and the kernel's reach) follow
// the zoom. The kernel is the quartic (biweight) one, of finite reach, weighted like the
// bearings (filters, fading). A cell's value is intersections per square kilometre at
// its centre.
//
// Colours run along viridis by the square root of the value over the greatest cell value
// at the zoom, which is computed once per zoom over every cell with a value (not per
// tile), so all tiles of a zoom share one scale and the legend's stops hold for each cell.
// Cells below a small fraction of the greatest stay transparent.
#pragma once

#include "geo/DestinationPoint.h"
#include "tiles/LayerFilter.h"
#include "tiles/RangeIntersections.h"
#include "tiles/RasterLayer.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

struct TDensityStyle {
    int CellPx = 8;              // cell side, pixels of any zoom; divides 256
    double RadiusPx = 24;        // the kernel's reach, pixels
    double ShownFraction = 0.02; // cells below this fraction of the greatest are not drawn
    float AlphaLow = 0.45f;      // opacity of the lowest drawn cell
    float AlphaHigh = 0.9f;      // opacity of the greatest

    bool operator==(const TDensityStyle&) const = default;
};

// The colour scale of a zoom, for the legend and the cells alike.
struct TDensityScale {
    double MaxPerKm2 = 0; // the greatest cell value at the zoom; 0 when nothing is shown
    double ShownFraction = 0;
    float AlphaLow = 0, AlphaHigh = 0;

    struct TStop {
        double PerKm2; // value, intersections per square kilometre
        QRgb Colour;   // with its opacity
    };
    // Colours are steps along the ramp: few enough for a palette, too fine to tell apart.
    static constexpr int Levels = 64;

    // Five stops from the lowest drawn value to the greatest.
    std::vector<TStop> Stops() const;
    // The colour of a cell of the value; transparent below the lowest drawn value.
    QRgb ColourOf(double perKm2) const noexcept;
    // The step of the value, 0..Levels-1; -1 below the lowest drawn value.
    int LevelOf(double perKm2) const noexcept;
    // The colour of a step, with its opacity.
    QRgb ColourOfLevel(int level) const noexcept;
};

// The densest cell near a point, for an info box.
struct TDensityHit {
    bool Found = false;
    TCoordinate Centre;       // of the cell, degrees
    double PerKm2 = 0;        // the cell's value
    qint64 Intersections = 0; // shown intersections whose point lies in the cell
};

class TDensityLayer : public TRasterLayer {
public:
    TDensityLayer(std::shared_ptr<const TIntersectionSet> AIntersections, TLayerFilter AFilter,
                  TDensityStyle AStyle = {});

    quint64 Key() const noexcept override { return FKey; }
    TTileImage Render(const TTileId& ATile) const override;

    // Cell values of the tile, intersections per km², row by row from the north-west:
    // (256 / CellPx)² of them; empty for an invalid tile.
    std::vector<float> Cells(const TTileId& ATile) const;
    // The scale of a zoom (computed on first use, then kept; thread-safe).
    const TDensityScale& Scale(int AZoom) const;

    // The densest cell whose centre lies within ATolerancePx of the point at the zoom.
    TDensityHit DensestCell(const TCoordinate& APoint, int AZoom, double ATolerancePx) const;

    qint64 Shown() const noexcept { return FShown; } // intersections with weight above 0
    const TDensityStyle& Style() const noexcept { return FStyle; }

private:
    int CellsPerSide() const noexcept { return TileSizePx / FStyle.CellPx; }
    // The tile's cells into out; returns the shown intersections counted into them.
    qint64 Evaluate(const TTileId& ATile, std::vector<float>& out) const;

    std::shared_ptr<const TIntersectionSet> FIntersections;
    TLayerFilter FFilter;
    TDensityStyle FStyle;
    std::vector<float> FWeight; // per intersection
    qint64 FShown = 0;
    quint64 FKey = 0;
    mutable std::array<std::once_flag, MaxTileZoom + 1> FScaleOnce;
    mutable std::array<TDensityScale, MaxTileZoom + 1> FScales;
};
