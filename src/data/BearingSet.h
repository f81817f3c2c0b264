// The bearings of a date range in compact form: a small table of stations and frequencies,
// and per bearing only what the network picture needs, in one array per field (24 bytes a
// bearing). A set is filled by a TBearingSetBuilder, which checks every value and counts
// what it leaves out, and is then shared read-only (it may be read from many threads).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A direction-finding station of the set.
struct TBearingStation {
    qint32 UnitId = 0; // the station's id in the database
    QString Name;
    double Latitude = 0;  // degrees
    double Longitude = 0; // degrees
    bool Valid = false;   // a finite position on the globe; bearings of others are skipped
};

// Bearings left out of a set, by reason.
struct TBearingSkips {
    qint64 NoStation = 0;  // the workstation has no station, or one the set does not know
    qint64 BadStation = 0; // the station's position is not a finite point on the globe
    qint64 BadBearing = 0; // not a whole degree within 0..359
    qint64 Malformed = 0;  // a value that could not be read (id, date, time, ...)

    qint64 Total() const noexcept { return NoStation + BadStation + BadBearing + Malformed; }
};

class TBearingSet {
public:
    // Identifies this set's content among all sets of the process (caches key on it).
    quint64 Generation() const noexcept { return FGeneration; }

    const std::vector<TBearingStation>& Stations() const noexcept { return FStations; }
    // Frequency texts; index 0 is the empty text (a command without a frequency).
    const std::vector<QString>& Frequencies() const noexcept { return FFrequencies; }

    size_t Count() const noexcept { return FIds.size(); }
    qint32 Id(size_t i) const noexcept { return FIds[i]; }
    qint32 Command(size_t i) const noexcept { return FCommands[i]; }
    // Seconds since 1970-01-01 00:00 of the stored date and time (no time zone).
    qint64 Time(size_t i) const noexcept { return FTimes[i]; }
    quint16 Station(size_t i) const noexcept { return FStationOf[i]; }
    quint16 Degrees(size_t i) const noexcept { return FDegrees[i]; } // clockwise from north
    quint32 Frequency(size_t i) const noexcept { return FFrequencyOf[i]; }

    const TBearingSkips& Skipped() const noexcept { return FSkipped; }

    // Bytes held for the bearings and the tables.
    size_t ByteSize() const noexcept;
    // The greatest bearing id; none for an empty set.
    std::optional<qint32> MaxId() const noexcept;

private:
    friend class TBearingSetBuilder;
    quint64 FGeneration = 0;
    std::vector<TBearingStation> FStations;
    std::vector<QString> FFrequencies;
    std::vector<qint32> FIds;
    std::vector<qint32> FCommands;
    std::vector<qint64> FTimes;
    std::vector<quint16> FStationOf;
    std::vector<quint16> FDegrees;
    std::vector<quint32> FFrequencyOf;
    TBearingSkips FSkipped;
};

class TBearingSetBuilder {
public:
    static constexpr int MaxStations = 65535;

    TBearingSetBuilder();

    // Adds a station; a position that is not finite or lies beyond -90..90 latitude or
    // -180..180 longitude marks it invalid. Returns its index, -1 past MaxStations.
    int AddStation(qint32 unitId, QString name, double latitudeDegrees, double longitudeDegrees);
    // Index of the station with the unit id; -1 when the set has none.
    int StationOfUnit(qint32 unitId) const;

    // Index of a frequency text, added on first sight (UTF-8 as the server sends it).
    quint32 FrequencyIndex(std::string_view utf8);

    void Reserve(size_t bearings);

    // Adds a bearing when its station is known and valid and its bearing a whole degree in
    // 0..359; otherwise counts it among the skipped and returns false.
    bool AddBearing(qint32 id, qint32 command, int station, qint64 degrees, qint64 time,
                    quint32 frequency);
    // Adds every bearing of a set and counts its skips; its bearings' stations are found
    // by unit id among those added before (one not found is counted as NoStation), its
    // frequencies by text.
    void AddSet(const TBearingSet& set);
    // Counts a bearing that could not be read.
    void SkipMalformed() noexcept { ++FSet->FSkipped.Malformed; }
    void SkipNoStation() noexcept { ++FSet->FSkipped.NoStation; }

    size_t Count() const noexcept { return FSet->Count(); }

    // The finished set, with a generation of its own; the builder is empty afterwards.
    std::shared_ptr<const TBearingSet> Finish();

private:
    struct TTextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    void Reset();

    std::unique_ptr<TBearingSet> FSet;
    std::unordered_map<qint32, int> FStationOfUnit;
    std::unordered_map<std::string, quint32, TTextHash, std::equal_to<>> FFrequencyIndex;
};

// The bearings of AOld, then those of AMore, under the station table of AMore (the newer
// read): a set that has grown by what was added since AOld was read.
std::shared_ptr<const TBearingSet> JoinBearingSets(const TBearingSet& AOld,
                                                   const TBearingSet& AMore);
