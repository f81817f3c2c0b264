/*
 * Builds, sizes and joins compact bearing sets. A TBearingSetBuilder owns one TBearingSet under
 * construction and two lookup maps: unit id to station index, and frequency text to frequency
 * index. Stations are added first, then bearings that refer to them by index. Finish stamps the
 * set with a fresh generation, hands it out as shared and read-only, and resets the builder.
 * AddSet re-maps another set's station and frequency indexes through those maps, which is how
 * JoinBearingSets merges two sets under the newer station table.
 */
#include "data/BearingSet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Starts at 1, so a finished set never keeps the default generation 0 of an unfinished one.
// Relaxed order is enough because fetch_add alone makes every value distinct.
std::atomic<quint64> GNextGeneration{1};

template <class T>
size_t Bytes(const std::vector<T>& v) {
    // Capacity, not size, so room reserved but never filled counts as held memory too.
    return v.capacity() * sizeof(T);
}

} // namespace

size_t TBearingSet::ByteSize() const noexcept {
    size_t bytes = Bytes(FIds) + Bytes(FCommands) + Bytes(FTimes) + Bytes(FStationOf) +
                   Bytes(FDegrees) + Bytes(FFrequencyOf) + Bytes(FStations) + Bytes(FFrequencies);
    // The name and frequency texts keep their own buffers outside the vectors' slots, counted here
    // at the size of a QChar each.
    for (const TBearingStation& station : FStations)
        bytes += static_cast<size_t>(station.Name.capacity()) * sizeof(QChar);
    for (const QString& frequency : FFrequencies)
        bytes += static_cast<size_t>(frequency.capacity()) * sizeof(QChar);
    return bytes;
}

TBearingSetBuilder::TBearingSetBuilder() {
    Reset();
}

// Frequency index 0 is the empty text and is mapped from the empty string, so a command without a
// frequency finds 0 and adds no entry. Finish calls this again after moving the set out.
void TBearingSetBuilder::Reset() {
    FSet = std::make_unique<TBearingSet>();
    FSet->FFrequencies.emplace_back();
    FStationOfUnit.clear();
    FFrequencyIndex.clear();
    FFrequencyIndex.emplace(std::string(), 0);
}

int TBearingSetBuilder::AddStation(qint32 unitId, QString name, double latitudeDegrees,
                                   double longitudeDegrees) {
    // Each bearing stores its station as a quint16, so capping the table at 65535 stations keeps
    // every index within 0..65534.
    if (FSet->FStations.size() >= static_cast<size_t>(MaxStations))
        return -1;
    // A NaN from a missing coordinate fails isfinite; an invalid station is stored at 0,0 with
    // Valid false.
    const bool valid = std::isfinite(latitudeDegrees) && std::isfinite(longitudeDegrees) &&
                       std::abs(latitudeDegrees) <= 90 && std::abs(longitudeDegrees) <= 180;
    const int index = static_cast<int>(FSet->FStations.size());
    FSet->FStations.push_back({unitId, std::move(name), valid ? latitudeDegrees : 0,
                               valid ? longitudeDegrees : 0, valid});
    // With a duplicate unit id, emplace keeps the first index: the later station still gets its
    // own slot, but lookups return the first.
    FStationOfUnit.emplace(unitId, index);
    return index;
}

int TBearingSetBuilder::StationOfUnit(qint32 unitId) const {
    const auto found = FStationOfUnit.find(unitId);
    return found == FStationOfUnit.end() ? -1 : found->second;
}

// The transparent hash and equal_to<> let find take the string_view directly; only a text not seen
// before allocates a std::string.
quint32 TBearingSetBuilder::FrequencyIndex(std::string_view utf8) {
    const auto found = FFrequencyIndex.find(utf8);
    if (found != FFrequencyIndex.end())
        return found->second;
    const auto index = static_cast<quint32>(FSet->FFrequencies.size());
    FSet->FFrequencies.push_back(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    FFrequencyIndex.emplace(std::string(utf8), index);
    return index;
}

void TBearingSetBuilder::Reserve(size_t bearings) {
    FSet->FIds.reserve(bearings);
    FSet->FCommands.reserve(bearings);
    FSet->FTimes.reserve(bearings);
    FSet->FStationOf.reserve(bearings);
    FSet->FDegrees.reserve(bearings);
    FSet->FFrequencyOf.reserve(bearings);
}

// The checks run in order, so a bearing that fails several is counted once, under the first
// reason. For example, station -1 from StationOfUnit counts as NoStation.
bool TBearingSetBuilder::AddBearing(qint32 id, qint32 command, int station, qint64 degrees,
                                    qint64 time, quint32 frequency) {
    TBearingSet& set = *FSet;
    if (station < 0 || static_cast<size_t>(station) >= set.FStations.size()) {
        ++set.FSkipped.NoStation;
        return false;
    }
    if (!set.FStations[static_cast<size_t>(station)].Valid) {
        ++set.FSkipped.BadStation;
        return false;
    }
    // For example, 360 is counted as BadBearing, not wrapped to 0.
    if (degrees < 0 || degrees > 359) {
        ++set.FSkipped.BadBearing;
        return false;
    }
    if (frequency >= set.FFrequencies.size()) {
        ++set.FSkipped.Malformed;
        return false;
    }
    set.FIds.push_back(id);
    set.FCommands.push_back(command);
    set.FTimes.push_back(time);
    set.FStationOf.push_back(static_cast<quint16>(station));
    set.FDegrees.push_back(static_cast<quint16>(degrees));
    set.FFrequencyOf.push_back(frequency);
    return true;
}

// The builder's fresh set from Reset keeps later additions out of the one already shared.
std::shared_ptr<const TBearingSet> TBearingSetBuilder::Finish() {
    FSet->FGeneration = GNextGeneration.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const TBearingSet> done(std::move(FSet));
    Reset();
    return done;
}

std::optional<qint32> TBearingSet::MaxId() const noexcept {
    // Ids are not assumed to be sorted, so the maximum is found by a full scan.
    if (FIds.empty())
        return std::nullopt;
    return *std::max_element(FIds.begin(), FIds.end());
}

void TBearingSetBuilder::AddSet(const TBearingSet& set) {
    // Maps each station index of the other set to this builder's index by unit id, with -1 where
    // the unit is unknown. AddBearing then counts such bearings as NoStation.
    std::vector<int> stationOf;
    stationOf.reserve(set.Stations().size());
    for (const TBearingStation& station : set.Stations())
        stationOf.push_back(StationOfUnit(station.UnitId));
    std::vector<quint32> frequencyOf;
    frequencyOf.reserve(set.Frequencies().size());
    for (const QString& frequency : set.Frequencies())
        frequencyOf.push_back(FrequencyIndex(frequency.toUtf8().toStdString()));
    Reserve(Count() + set.Count());
    for (size_t i = 0; i < set.Count(); ++i)
        AddBearing(set.Id(i), set.Command(i), stationOf[set.Station(i)], set.Degrees(i),
                   set.Time(i), frequencyOf[set.Frequency(i)]);
    // The source's earlier skips are carried over, so Total covers both those and the skips made
    // while re-mapping.
    TBearingSkips& skips = FSet->FSkipped;
    skips.NoStation += set.Skipped().NoStation;
    skips.BadStation += set.Skipped().BadStation;
    skips.BadBearing += set.Skipped().BadBearing;
    skips.Malformed += set.Skipped().Malformed;
}

std::shared_ptr<const TBearingSet> JoinBearingSets(const TBearingSet& AOld,
                                                   const TBearingSet& AMore) {
    TBearingSetBuilder builder;
    // An invalid station is passed NaN, not its stored 0,0, so AddStation marks it invalid again
    // instead of placing it at 0,0.
    constexpr double NoPosition = std::numeric_limits<double>::quiet_NaN(); // stays invalid
    for (const TBearingStation& station : AMore.Stations())
        builder.AddStation(station.UnitId, station.Name,
                           station.Valid ? station.Latitude : NoPosition,
                           station.Valid ? station.Longitude : NoPosition);
    // Only AMore's stations are known here, so any AOld bearing whose unit AMore lacks is counted
    // as NoStation.
    builder.AddSet(AOld);
    builder.AddSet(AMore);
    return builder.Finish();
}
