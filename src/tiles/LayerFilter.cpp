/*
 * Decides whether a layer filter passes a bearing and with what weight, and hashes the filter so
 * layers can key their output on it. The station and frequency masks gate a bearing outright. The
 * time of day and the window then give a weight of 0, 1, or a fading value in between.
 */
#include "tiles/LayerFilter.h"

#include <algorithm>

namespace {

constexpr qint64 SecondsPerDay = 86400;

bool Allowed(const std::vector<bool>& mask, size_t index) noexcept {
    // An index beyond the mask is allowed, so an empty mask passes everything.
    return index >= mask.size() || mask[index];
}

quint64 HashMask(quint64 hash, const std::vector<bool>& mask) noexcept {
    // Mixing in the size first makes masks that differ only in length hash differently.
    hash = HashMix(hash, mask.size());
    for (const bool on : mask)
        hash = HashMix(hash, static_cast<unsigned char>(on));
    return hash;
}

} // namespace

quint64 HashMix(quint64 hash, const void* data, size_t bytes) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        // Each byte is folded in by an exclusive or followed by a multiply, so the order of the
        // bytes matters.
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

quint64 TLayerFilter::Hash() const noexcept {
    quint64 hash = HashMask(HashSeed, Stations);
    hash = HashMask(hash, Frequencies);
    // The presence flags keep an absent option distinct from one whose fields hash like zeros.
    hash = HashMix(hash, TimeOfDay.has_value());
    if (TimeOfDay)
        hash = HashMix(HashMix(hash, TimeOfDay->FromSeconds), TimeOfDay->ToSeconds);
    hash = HashMix(hash, Window.has_value());
    if (Window)
        hash = HashMix(HashMix(hash, Window->From), Window->To);
    return HashMix(hash, FadeFloor);
}

bool PassesStationAndFrequency(const TLayerFilter& AFilter, const TBearingSet& ASet,
                               size_t i) noexcept {
    return Allowed(AFilter.Stations, ASet.Station(i)) &&
           Allowed(AFilter.Frequencies, ASet.Frequency(i));
}

float TimeWeight(const TLayerFilter& AFilter, qint64 time) noexcept {
    if (AFilter.TimeOfDay) {
        // The remainder is shifted non-negative, so time -1 falls at second 86399.
        const qint64 second = ((time % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
        const qint64 from = AFilter.TimeOfDay->FromSeconds;
        const qint64 to = AFilter.TimeOfDay->ToSeconds;
        // When from is greater than to, the range wraps past midnight: 22:00 to 02:00 covers both
        // 23:00 and 01:00.
        const bool inside =
            from <= to ? (second >= from && second < to) : (second >= from || second < to);
        if (!inside)
            return 0;
    }
    if (!AFilter.Window)
        return 1;
    const qint64 from = AFilter.Window->From;
    const qint64 to = AFilter.Window->To;
    if (time < from || time >= to)
        return 0;
    if (AFilter.FadeFloor >= 1)
        return 1;
    // The age is 0 at the window's last second and 1 at its start, so the weight falls linearly
    // from 1 to FadeFloor. For example, with from 0, to 101, floor 0.2 and time 50: age 0.5 gives
    // weight 0.6.
    const float age = float(double(to - 1 - time) / double(std::max<qint64>(to - 1 - from, 1)));
    return 1 - (1 - AFilter.FadeFloor) * age;
}

float BearingWeight(const TLayerFilter& AFilter, const TBearingSet& ASet, size_t i) noexcept {
    return PassesStationAndFrequency(AFilter, ASet, i) ? TimeWeight(AFilter, ASet.Time(i)) : 0;
}
