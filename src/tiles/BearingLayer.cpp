/*
 * Rasterises bearing lines into map tiles. The constructor runs once over the set: it sums each
 * line's filter weight and bearing count, remembers the line's newest bearing, maps stations to
 * distinct colours and derives the cache key. Render collects the lines near a tile and draws them
 * station by station into thread-local scratch arrays. Colour then turns the summed totals and the
 * strongest station per pixel into an image. Nearest uses the same line query and traces to find
 * the line closest to a point.
 */
#include "tiles/BearingLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr int Pixels = TileSizePx * TileSizePx;
// Opacity steps of a drawn pixel: fine enough for the eye, and with the few colours of a
// tile they fit a palette, which encodes several times faster than full colour.
constexpr int AlphaLevels = 32;
// Marks an unlit pixel; valid keys stay below the colour count times AlphaLevels, far under this
// value.
constexpr quint32 NoKey = 0xFFFFFFFFu;

} // namespace

// Per-thread scratch of a tile: the total weight per pixel, the weight of the station
// being drawn, and the heaviest station so far with its weight.
struct TBearingLayer::TScratch {
    float Total[Pixels];
    // Current is zero everywhere between stations: make_unique value-initialises the arrays on
    // first use, and Render resets each touched pixel after folding it into the totals.
    float Current[Pixels];
    float Best[Pixels];
    // Read only where Total is positive, which means some station with positive weight won that
    // pixel in the current tile.
    quint16 BestStation[Pixels];
    std::vector<int> Touched; // pixels of Current above 0
    quint32 Key[Pixels];      // colour * AlphaLevels + opacity level per pixel
    std::vector<qint16> Slot; // palette entry per key, -1 while unused
    std::vector<TPixelPoint> Trace;
    std::vector<std::pair<size_t, double>> Lines;
};

TBearingLayer::TScratch& TBearingLayer::Scratch() {
    // The arrays live on the heap, one set per thread, so Render calls on different threads never
    // share them.
    thread_local std::unique_ptr<TScratch> scratch = std::make_unique<TScratch>();
    return *scratch;
}

quint64 TBearingStyle::Hash() const noexcept {
    // The count goes in first, so colour lists of different lengths hash apart even when one is a
    // prefix of the other.
    quint64 hash = HashMix(HashSeed, StationColours.size());
    for (const QRgb colour : StationColours)
        hash = HashMix(hash, colour);
    return HashMix(HashMix(hash, MissingColour), AlphaFloor);
}

TBearingLayer::TBearingLayer(std::shared_ptr<const TBearingSet> ASet,
                             std::shared_ptr<const TBearingLines> ALines, TLayerFilter AFilter,
                             TBearingStyle AStyle)
    : FSet(std::move(ASet)), FLines(std::move(ALines)), FFilter(std::move(AFilter)),
      FStyle(std::move(AStyle)) {
    const size_t lineCount = FSet->Stations().size() * TBearingLines::DegreesPerStation;
    // Lines built from another generation of the set may not match its stations, so they are
    // rebuilt at the same length.
    if (FLines->SetGeneration() != FSet->Generation())
        FLines = std::make_shared<const TBearingLines>(*FSet, FLines->LengthMetres());
    FWeight.assign(lineCount, 0);
    FCount.assign(lineCount, 0);
    FNewest.assign(lineCount, 0);
    const TBearingSet& set = *FSet;
    for (size_t i = 0; i < set.Count(); ++i) {
        const float weight = BearingWeight(FFilter, set, i);
        // A weight of 0 or below hides the bearing: it counts in no line and not in Shown.
        if (weight <= 0) {
            ++FSummary.FilteredOut;
            continue;
        }
        const size_t line = TBearingLines::LineOf(set.Station(i), set.Degrees(i));
        FWeight[line] += weight;
        // The first bearing of a line sets FNewest; a later one replaces it when its time is equal
        // or later, so a tie goes to the higher index.
        if (FCount[line]++ == 0 || set.Time(i) >= set.Time(FNewest[line]))
            FNewest[line] = quint32(i);
        ++FSummary.Shown;
    }
    float maxWeight = 0;
    for (size_t line = 0; line < lineCount; ++line)
        if (FCount[line] > 0) {
            maxWeight = std::max(maxWeight, FWeight[line]);
            ++FSummary.Lines;
        }
    // Colour divides by this value, so the heaviest line reaches full opacity.
    FLogMaxWeight = std::log1p(maxWeight);
    // Each station's colour as an index into the distinct colours of the style.
    std::unordered_map<QRgb, quint32> colourIndex;
    for (size_t station = 0; station < FSet->Stations().size(); ++station) {
        const QRgb colour = station < FStyle.StationColours.size() ? FStyle.StationColours[station]
                                                                   : FStyle.MissingColour;
        // Alpha is stripped from the map key, so colours that differ only in alpha share one
        // entry; stations coloured red, blue, red get indices 0, 1, 0.
        const auto [at, added] = colourIndex.emplace(
            qRgb(qRed(colour), qGreen(colour), qBlue(colour)), quint32(FColours.size()));
        if (added)
            FColours.push_back(at->first);
        FColourOfStation.push_back(at->second);
    }
    FSummary.Skipped = set.Skipped().Total();

    // The key follows the set's generation, the line length, the filter and the style, since each
    // of these changes the drawn tiles.
    quint64 key = HashMix(HashSeed, set.Generation());
    key = HashMix(key, FLines->LengthMetres());
    key = HashMix(key, FFilter.Hash());
    FKey = HashMix(key, FStyle.Hash());
}

template <class F>
void TBearingLayer::VisitLines(const TWorldRect& rect, double scale, F&& visit) const {
    // The rectangle is also queried shifted one world to either side, and the offset of -copy *
    // scale pixels moves a line found in a neighbouring copy back onto this tile.
    for (const int copy : {-1, 0, 1})
        FLines->Query(rect.Shifted(copy), [&](size_t line) {
            if (FCount[line] > 0)
                visit(line, -copy * scale);
        });
}

TTileImage TBearingLayer::Render(const TTileId& ATile) const {
    TTileImage result{BlankTile(), 0};
    // An invalid tile, or a layer that shows nothing, gets the blank tile with Drawn at 0.
    if (!ATile.Valid() || FSummary.Shown == 0)
        return result;

    const double scale = WorldPixels(ATile.Z);
    const TWorldRect pixels = TilePixelRect(ATile);
    // One pixel of margin: a chord may stray from its line by up to a quarter pixel.
    const TWorldRect area{(pixels.X0 - 1) / scale, (pixels.Y0 - 1) / scale, (pixels.X1 + 1) / scale,
                          (pixels.Y1 + 1) / scale};
    TScratch& s = Scratch();
    s.Lines.clear();
    VisitLines(area, scale,
               [&](size_t line, double offset) { s.Lines.emplace_back(line, offset); });
    if (s.Lines.empty())
        return result;
    // Sorting puts each station's lines next to each other, because a station's line numbers share
    // one quotient by DegreesPerStation; the grouping loop below depends on that.
    std::sort(s.Lines.begin(), s.Lines.end());

    // Total and Best start at zero for each tile, while Current is cleared pixel by pixel after
    // each station.
    std::memset(s.Total, 0, sizeof s.Total);
    std::memset(s.Best, 0, sizeof s.Best);
    const TPixelWindow window{int64_t(pixels.X0), int64_t(pixels.Y0), TileSizePx};
    size_t next = 0;
    while (next < s.Lines.size()) {
        // One station at a time into Current, then folded into the totals.
        const size_t station = s.Lines[next].first / TBearingLines::DegreesPerStation;
        s.Touched.clear();
        for (; next < s.Lines.size() &&
               s.Lines[next].first / TBearingLines::DegreesPerStation == station;
             ++next) {
            const auto [line, offset] = s.Lines[next];
            const float weight = FWeight[line];
            // The trace is in unshifted pixels, so the clip is moved by -offset instead of each
            // point being moved before clipping.
            const TWorldRect clip{pixels.X0 - 1 - offset, pixels.Y0 - 1, pixels.X1 + 1 - offset,
                                  pixels.Y1 + 1};
            FLines->Trace(line, ATile.Z, s.Trace, &clip);
            int lit = 0;
            for (size_t k = 1; k < s.Trace.size(); ++k) {
                const TPixelPoint a{s.Trace[k - 1].X + offset, s.Trace[k - 1].Y};
                const TPixelPoint b{s.Trace[k].X + offset, s.Trace[k].Y};
                lit += WalkSegment(a, b, window, [&](int c, int r) {
                    float& current = s.Current[r * TileSizePx + c];
                    // A pixel enters Touched the first time its Current leaves 0, so it is listed
                    // once per station.
                    if (current == 0)
                        s.Touched.push_back(r * TileSizePx + c);
                    current += weight;
                });
            }
            // Drawn adds the bearings of each line that lit at least one pixel of the tile.
            if (lit > 0)
                result.Drawn += FCount[line];
        }
        for (const int p : s.Touched) {
            const float w = s.Current[p];
            s.Total[p] += w;
            // The strict comparison keeps the earlier, lower-numbered station when two stations
            // weigh the same in a pixel.
            if (w > s.Best[p]) {
                s.Best[p] = w;
                s.BestStation[p] = quint16(station);
            }
            // Resetting here returns Current to all zeros for the next station.
            s.Current[p] = 0;
        }
    }

    result.Image = Colour(s);
    return result;
}

QImage TBearingLayer::Colour(TScratch& s) const {
    // Each lit pixel as (its colour, its opacity level); few distinct pairs make a palette.
    const float floor = std::clamp(FStyle.AlphaFloor, 0.0f, 1.0f);
    // With no positive maximum the factor is 0, so every lit pixel gets the floor opacity.
    const float perLog = FLogMaxWeight > 0 ? 1 / FLogMaxWeight : 0;
    const size_t colours = FColours.size();
    std::vector<qint16>& slot = s.Slot;
    slot.assign(colours * AlphaLevels, -1);
    QVector<QRgb> palette{qRgba(0, 0, 0, 0)};
    for (int p = 0; p < Pixels; ++p) {
        const float total = s.Total[p];
        if (total <= 0) {
            s.Key[p] = NoKey;
            continue;
        }
        // For example, a floor of 0.3 and a total with half the log of the maximum give 0.3 + 0.7
        // × 0.5 = 0.65, then level int(0.65 × 31 + 0.5) = 20.
        const float alpha = floor + (1 - floor) * std::min(1.0f, std::log1p(total) * perLog);
        const int level = int(alpha * (AlphaLevels - 1) + 0.5f);
        const size_t key = size_t(FColourOfStation[s.BestStation[p]]) * AlphaLevels + size_t(level);
        s.Key[p] = quint32(key);
        // Entry 0 is the transparent colour, so at most 255 more entries fit an 8-bit palette;
        // keys beyond that keep slot -1.
        if (slot[key] < 0 && palette.size() <= 255) {
            slot[key] = qint16(palette.size());
            const QRgb c = FColours[key / AlphaLevels];
            // The level maps back to alpha: level 20 gives 164, and level 31 gives 255.
            palette.push_back(qRgba(qRed(c), qGreen(c), qBlue(c), level * 255 / (AlphaLevels - 1)));
        }
    }
    // A single key without a palette slot makes the whole tile full colour.
    const bool indexed =
        std::none_of(s.Key, s.Key + Pixels, [&](quint32 k) { return k != NoKey && slot[k] < 0; });
    QImage image(TileSizePx, TileSizePx, indexed ? QImage::Format_Indexed8 : QImage::Format_ARGB32);
    if (indexed)
        image.setColorTable(palette);
    for (int r = 0; r < TileSizePx; ++r) {
        const quint32* keys = s.Key + r * TileSizePx;
        if (indexed) {
            uchar* row = image.scanLine(r);
            for (int c = 0; c < TileSizePx; ++c)
                row[c] = keys[c] == NoKey ? 0 : uchar(slot[keys[c]]);
        } else {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(r));
            for (int c = 0; c < TileSizePx; ++c) {
                if (keys[c] == NoKey) {
                    row[c] = 0;
                    continue;
                }
                const QRgb colour = FColours[keys[c] / AlphaLevels];
                const int level = int(keys[c] % AlphaLevels);
                // Format_ARGB32 is not premultiplied, so the colour channels go in unchanged
                // beside the alpha.
                row[c] = qRgba(qRed(colour), qGreen(colour), qBlue(colour),
                               level * 255 / (AlphaLevels - 1));
            }
        }
    }
    return image;
}

TBearingHit TBearingLayer::Nearest(const TCoordinate& APoint, int AZoom,
                                   double ATolerancePx) const {
    TBearingHit hit;
    // !(ATolerancePx >= 0) also rejects NaN; any invalid input returns a hit with Found false.
    if (AZoom < 0 || AZoom > MaxTileZoom || !std::isfinite(APoint.Latitude) ||
        !std::isfinite(APoint.Longitude) || !(ATolerancePx >= 0))
        return hit;
    const double scale = WorldPixels(AZoom);
    TWorldPoint at = WorldOf(APoint.Latitude, APoint.Longitude);
    at.X -= std::floor(at.X); // the map may give a longitude of another copy of the world
    const TPixelPoint p{at.X * scale, at.Y * scale};
    // The reach is in world units: a tolerance of 4 at a scale of 4096 gives 5 / 4096.
    const double reach = (ATolerancePx + 1) / scale;
    std::vector<TPixelPoint> trace;
    VisitLines(
        TWorldRect{at.X, at.Y, at.X, at.Y}.Grown(reach), scale, [&](size_t line, double offset) {
            FLines->Trace(line, AZoom, trace);
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t k = 1; k < trace.size(); ++k)
                nearest = std::min(nearest,
                                   DistanceToSegment(p, {trace[k - 1].X + offset, trace[k - 1].Y},
                                                     {trace[k].X + offset, trace[k].Y}));
            // Between lines at equal distance the heavier one wins; while no hit exists,
            // !hit.Found admits the first line within tolerance whatever this says.
            const bool closer =
                nearest < hit.DistancePx ||
                (nearest == hit.DistancePx &&
                 FWeight[line] > FWeight[TBearingLines::LineOf(hit.Station, size_t(hit.Degrees))]);
            if (nearest <= ATolerancePx && (!hit.Found || closer)) {
                // Division and remainder by DegreesPerStation split the line number into station
                // and degree.
                hit = {true,
                       line / TBearingLines::DegreesPerStation,
                       int(line % TBearingLines::DegreesPerStation),
                       nearest,
                       FCount[line],
                       FNewest[line]};
            }
        });
    return hit;
}
