// Which bearings of a set a raster layer shows, and how strongly: filters by station,
// frequency and time of day, and a time window whose older bearings fade. The weight of a
// bearing is 0 when it is filtered out, else 1, or less towards the window's start while
// fading is on. An intersection passes the station and frequency filters when both its
// bearings do, and the time filters at the later of the two bearings' times.
#pragma once

#include "data/BearingSet.h"

#include <cstdint>
#include <optional>
#include <vector>

struct TLayerFilter {
    // Per station index: false hides its bearings. Empty, or shorter than the station
    // table: the stations beyond it are shown.
    std::vector<bool> Stations;
    // Per frequency index of the set: false hides the bearings of commands on it; empty
    // shows all frequencies.
    std::vector<bool> Frequencies;
    // Seconds of the day, [From, To); From > To wraps past midnight (22:00 to 06:00).
    struct TTimeOfDay {
        int FromSeconds = 0;
        int ToSeconds = 86400;
        bool operator==(const TTimeOfDay&) const = default;
    };
    std::optional<TTimeOfDay> TimeOfDay;
    // The time window [From, To), seconds as TBearingSet::Time; none shows every time.
    struct TWindow {
        qint64 From = 0;
        qint64 To = 0;
        bool operator==(const TWindow&) const = default;
    };
    std::optional<TWindow> Window;
    // Within the window, a bearing at its start is drawn at this fraction of the weight of
    // one at its end, in a straight line between; 1 is no fading.
    float FadeFloor = 1;

    bool operator==(const TLayerFilter&) const = default;

    // A hash of every field, for cache keys.
    quint64 Hash() const noexcept;
};

// The weight of bearing i of the set under the filter, 0..1.
float BearingWeight(const TLayerFilter& AFilter, const TBearingSet& ASet, size_t i) noexcept;
// Its station and frequency parts: whether bearing i passes them.
bool PassesStationAndFrequency(const TLayerFilter& AFilter, const TBearingSet& ASet,
                               size_t i) noexcept;
// Its time parts: the weight of something that happened at the time (seconds as
// TBearingSet::Time), 0..1.
float TimeWeight(const TLayerFilter& AFilter, qint64 time) noexcept;

// Mixes a value into a running 64-bit hash (FNV-1a over its bytes).
quint64 HashMix(quint64 hash, const void* data, size_t bytes) noexcept;
template <class T>
quint64 HashMix(quint64 hash, const T& value) noexcept {
    return HashMix(hash, &value, sizeof value);
}
inline constexpr quint64 HashSeed = 14695981039346656037ull;
