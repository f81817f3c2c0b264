// The network picture of a date range: its bearings with their lines and intersections
// (made once per read, off the window's thread), and the raster layers of what the operator
// chose to see of them: stations, frequency bands, time of day, a time window whose older
// bearings fade, and the density of intersections on or off. Each choice is a new pair of
// layers with keys of their own, so the map's tiles follow it.
#pragma once

#include "tiles/BearingLayer.h"
#include "tiles/DensityLayer.h"
#include "tiles/RangeIntersections.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>

struct TNetworkData {
    std::shared_ptr<const TBearingSet> Bearings;
    std::shared_ptr<const TBearingLines> Lines;
    std::shared_ptr<const TIntersectionSet> Intersections;
};

// The lines (ALengthMetres long) and the intersections (at most AMaxIntersections) of a set.
TNetworkData MakeNetworkData(std::shared_ptr<const TBearingSet> ABearings, double ALengthMetres,
                             size_t AMaxIntersections);

// Frequency bands of the commands: by the number in the frequency's text and its unit
// (kHz, MHz by default, GHz).
enum class TFrequencyBand {
    Unknown, // no frequency, or a text without a number
    Hf,      // below 30 MHz
    Vhf,     // 30 to 300 MHz
    Uhf,     // 300 MHz and above
};
inline constexpr int FrequencyBandCount = 4;
TFrequencyBand FrequencyBandOf(const QString& AFrequency);

struct TNetworkChoice {
    // Per station index of the set: false hides it; empty or shorter shows the rest.
    std::vector<bool> Stations;
    // Per TFrequencyBand: false hides its commands' bearings.
    std::array<bool, FrequencyBandCount> Bands{true, true, true, true};
    std::optional<TLayerFilter::TTimeOfDay> TimeOfDay;
    // The time window; its older bearings fade down to FadeFloor of the newest.
    std::optional<TLayerFilter::TWindow> Window;
    float FadeFloor = 0.15f;
    bool Density = false;

    bool operator==(const TNetworkChoice&) const = default;
};

// The layer filter of a choice over a set.
TLayerFilter NetworkFilter(const TBearingSet& ASet, const TNetworkChoice& AChoice);

struct TNetworkLayers {
    std::shared_ptr<const TBearingLayer> Bearings;
    std::shared_ptr<const TDensityLayer> Density; // null while the density is off

    // The state of both: equal exactly when both draw the same tiles.
    quint64 Key() const noexcept;
};

// The layers of the choice; the station colours are the style's.
TNetworkLayers MakeNetworkLayers(const TNetworkData& AData, const TNetworkChoice& AChoice,
                                 const TBearingStyle& AStyle);
