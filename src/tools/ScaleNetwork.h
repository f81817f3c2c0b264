// A direction-finding network over a stretch of days at a chosen size, for measurements
// and demos: stations with their workstations, command posts, a frequency plan whose
// channels carry hidden emitters, and day by day the commands of each channel with the
// bearings the stations report.
//
// Shape at the defaults (a year of a real network, about 1 M commands and 2.6 M bearings):
// - 48 stations spread over the operating area (latitude 45.35..55.15, longitude
//   23.95..47.00, degrees), every fourth with a second workstation; 6 command posts.
// - 160 channels in three bands, busy by a Zipf-like weight, each with one to three
//   emitters that wander a few kilometres from their home from day to day.
// - Commands by a daily rhythm (quiet nights, busy mornings and afternoons) and a weekly
//   one (quieter weekends), 2 740 a day on average.
// - Bearings per command skewed: about 44 % of the commands get none, most others 2 to 4,
//   a long tail dozens (re-reports of the same stations). A bearing is the true initial
//   great-circle bearing from a station within hearing range (450 km) to the command's
//   emitter, with a degree or so of noise and now and then a reflection, so the fixes
//   the server computes from them lie near the emitters.
//
// Everything follows from the options: the same options give the same network on every
// machine (random numbers come from our own generator and conversions, never from the
// standard library's distributions, whose output differs between libraries). A day's
// commands and bearings depend only on the seed, the network and its date, so a shorter
// history is the tail of a longer one with the same last day.
#pragma once

#include <QDate>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TScaleOptions {
    int Days = 365;                    // days of history, 1..36600, ending with LastDay
    QDate LastDay;                     // invalid: today
    double CommandsPerDay = 1e6 / 365; // mean over a week, 0..1e6
    int Stations = 48;                 // 2..99
    std::uint64_t Seed = 1;
};

// Text of a version-4 uuid, lower case with hyphens (36 characters).
using TUuidText = std::array<char, 36>;

struct TScaleUnit {
    int Id = 0;
    TUuidText Uuid{};
    std::string Name; // UTF-8, e.g. "Пост-07 Степ"
    std::string Description;
    double Latitude = 0;  // degrees
    double Longitude = 0; // degrees
};

struct TScaleArm {
    int Id = 0;
    TUuidText Uuid{};
    std::string Name;
    int UnitId = 0; // 0: a command post (no station)
};

struct TScaleChannel {
    std::string Frequency; // e.g. "145.500 МГц"
    double Weight = 0;     // share of the commands, relative
    int PostArmId = 0;     // the command post that usually tasks it
};

struct TScaleCommand {
    int DayNum = 0;        // 1.. within the day, in time order
    int ArmId = 0;         // the issuing command post
    int Channel = 0;       // index into TScaleNetwork::Channels()
    int Second = 0;        // time of day, whole seconds
    int CreateDelayMs = 0; // create_date after the command's time
    int Note = -1;         // index into ScaleCommandNotes(); -1: none
    int Sector = 0;        // address "Сектор N"; 0: no address
    TUuidText Uuid{};
};

struct TScaleBearing {
    int Command = 0;       // index into the day's commands
    int ArmId = 0;         // the reporting station's workstation
    int Degrees = 0;       // 0..359, clockwise from north
    int Second = 0;        // from the start of the command's day; past 86 400 the next day
    int CreateDelayMs = 0; // create_date after the bearing's time
    int Note = -1;         // index into ScaleBearingNotes(); -1: none
    TUuidText Uuid{};
};

struct TScaleDay {
    QDate Date;
    std::vector<TScaleCommand> Commands; // in time order (day_num order)
    std::vector<TScaleBearing> Bearings; // in the order they arrive
};

const std::vector<std::string>& ScaleCommandNotes();
const std::vector<std::string>& ScaleBearingNotes();

class TScaleNetwork {
public:
    // Raises Exception naming the option that is out of range.
    explicit TScaleNetwork(const TScaleOptions& AOptions);

    const TScaleOptions& Options() const noexcept { return FOptions; }
    QDate FirstDay() const noexcept { return FFirstDay; }
    int Days() const noexcept { return FOptions.Days; }

    const std::vector<TScaleUnit>& Units() const noexcept { return FUnits; }
    const std::vector<TScaleArm>& Arms() const noexcept { return FArms; }
    const std::vector<TScaleChannel>& Channels() const noexcept { return FChannels; }
    const TScaleArm& Arm(int AId) const { return FArms.at(static_cast<size_t>(AId - 1)); }

    // The commands and bearings of day AIndex of the history (0: FirstDay()).
    TScaleDay Day(int AIndex) const;

private:
    struct TEmitter {
        double Latitude = 0;  // home, degrees
        double Longitude = 0; // degrees
        int Sector = 0;
        std::vector<int> InRange; // station indices within hearing range, nearest first
        std::vector<double> RangeKm;
    };

    void MakeStations(std::uint64_t ASeed);
    void MakeArms(std::uint64_t ASeed);
    void MakeChannels(std::uint64_t ASeed);
    void MakeEmitters(std::uint64_t ASeed);
    int PickChannel(double AUniform) const;

    TScaleOptions FOptions;
    QDate FFirstDay;
    std::vector<TScaleUnit> FUnits;
    std::vector<TScaleArm> FArms;
    std::vector<std::vector<int>> FStationArms; // per station: its workstations' ids
    std::vector<int> FPostArms;                 // ids of the command posts
    std::vector<TScaleChannel> FChannels;
    std::vector<double> FChannelCumulative;       // running sum of the weights, for picking
    std::vector<std::vector<TEmitter>> FEmitters; // per channel
};
