// The bearings of a set as a raster layer, drawn the way datashader draws: each line (all
// bearings of one station in one degree, see TBearingLines) adds its weight to the pixels
// it crosses, station by station; a pixel then takes the colour of the station that
// weighs most in it and an opacity that grows with the logarithm of its total weight, on
// one scale for all tiles of the layer (the heaviest line is fully opaque).
//
// Making a layer runs once over the bearings (a few milliseconds per million), so a new
// filter or time window is a new layer at little cost; the lines are shared while the set
// and the length stay.
#pragma once

#include "geo/DestinationPoint.h"
#include "tiles/BearingLines.h"
#include "tiles/LayerFilter.h"
#include "tiles/RasterLayer.h"

#include <QColor>
#include <memory>
#include <vector>

struct TBearingStyle {
    // Per station index, the colour of its lines (alpha ignored); stations beyond the list
    // are drawn in MissingColour.
    std::vector<QRgb> StationColours;
    QRgb MissingColour = qRgb(0xBB, 0xBB, 0xBB);
    // Opacity, 0..1, of a pixel crossed by the lightest weight.
    float AlphaFloor = 0.3f;

    bool operator==(const TBearingStyle&) const = default;
    quint64 Hash() const noexcept;
};

// What the layer shows of its set.
struct TBearingLayerSummary {
    qint64 Shown = 0;       // bearings drawn (weight above 0)
    qint64 FilteredOut = 0; // bearings of the set the filter hides
    qint64 Skipped = 0;     // bearings left out of the set when it was read (see its Skipped)
    size_t Lines = 0;       // distinct lines drawn
};

// The line nearest a point, for an info box.
struct TBearingHit {
    bool Found = false;
    size_t Station = 0; // index in the set's station table
    int Degrees = 0;    // clockwise from north
    double DistancePx = 0;
    qint64 Bearings = 0; // shown bearings on the line
    size_t Newest = 0;   // index in the set of the latest of them
};

class TBearingLayer : public TRasterLayer {
public:
    // ALines (not null) gives the length; lines made from another set are made anew.
    TBearingLayer(std::shared_ptr<const TBearingSet> ASet,
                  std::shared_ptr<const TBearingLines> ALines, TLayerFilter AFilter,
                  TBearingStyle AStyle);

    quint64 Key() const noexcept override { return FKey; }
    TTileImage Render(const TTileId& ATile) const override;

    const TBearingSet& Set() const noexcept { return *FSet; }
    const std::shared_ptr<const TBearingLines>& Lines() const noexcept { return FLines; }
    const TBearingLayerSummary& Summary() const noexcept { return FSummary; }

    // The shown line nearest to the point within ATolerancePx pixels at the zoom; none
    // found when no line passes that close.
    TBearingHit Nearest(const TCoordinate& APoint, int AZoom, double ATolerancePx) const;

private:
    struct TScratch;
    static TScratch& Scratch();
    // The tile's image from the weights in the scratch: paletted when its colours fit.
    QImage Colour(TScratch& s) const;

    // Calls visit(line, pixelOffsetX) for each shown line that may cross the rectangle of
    // world coordinates, in each copy of the world that reaches it.
    template <class F>
    void VisitLines(const TWorldRect& rect, double scale, F&& visit) const;

    std::shared_ptr<const TBearingSet> FSet;
    std::shared_ptr<const TBearingLines> FLines;
    TLayerFilter FFilter;
    TBearingStyle FStyle;
    std::vector<float> FWeight;   // per line number
    std::vector<quint32> FCount;  // shown bearings per line number
    std::vector<quint32> FNewest; // per line number, the latest shown bearing
    float FLogMaxWeight = 0;      // log(1 + the heaviest line's weight)
    std::vector<QRgb> FColours;   // the distinct colours of the stations
    std::vector<quint32> FColourOfStation;
    TBearingLayerSummary FSummary;
    quint64 FKey = 0;
};
