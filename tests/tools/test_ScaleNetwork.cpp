// The scale data generator's network: reproducible from its options, a shorter history is
// the tail of a longer one, and the shape the measurements rely on (stations over the
// area, the daily and weekly rhythm, skewed bearings per command, bearings that point at
// their command's emitter).
#include "platform/Exceptions.h"
#include "tools/ScaleNetwork.h"

#include <QtMath>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace {

// Builds TScaleNetwork objects from options and checks what they generate. The same options give
// the same units and days, and another seed changes them. A 30-day history equals the last 30 days
// of a 365-day one. Fingerprint flattens every field of a day into one string, so whole days can
// be compared. Options out of range must throw with the range in the message. The shape tests walk
// every day of a 14-day network, tallying commands by weekday and hour and bearings per command.
// They use Crossing to triangulate pairs of bearings, to check that the bearings aim at one
// emitter.
const QDate LastDay(2026, 6, 30); // a Tuesday

// Only days, the last day and the seed are set. Commands a day and the number of stations keep the
// TScaleOptions defaults, which the shape test reads back through Options().
TScaleOptions Options(int ADays, std::uint64_t ASeed = 7) {
    TScaleOptions options;
    options.Days = ADays;
    options.LastDay = LastDay;
    options.Seed = ASeed;
    return options;
}

// Copies exactly size() characters from data(), so the result does not depend on a terminating
// null.
std::string UuidOf(const TUuidText& AText) {
    return std::string(AText.data(), AText.size());
}

// Everything of a day that a load writes, as one comparable text.
std::string Fingerprint(const TScaleDay& ADay) {
    // Fields are joined with commas and records with bars, and commands come before bearings. A
    // change in any field, or in the order of records, changes the text.
    std::string text = ADay.Date.toString(Qt::ISODate).toStdString();
    for (const TScaleCommand& c : ADay.Commands)
        text += "|" + std::to_string(c.DayNum) + "," + std::to_string(c.ArmId) + "," +
                std::to_string(c.Channel) + "," + std::to_string(c.Second) + "," +
                std::to_string(c.CreateDelayMs) + "," + std::to_string(c.Note) + "," +
                std::to_string(c.Sector) + "," + UuidOf(c.Uuid);
    for (const TScaleBearing& b : ADay.Bearings)
        text += "|" + std::to_string(b.Command) + "," + std::to_string(b.ArmId) + "," +
                std::to_string(b.Degrees) + "," + std::to_string(b.Second) + "," +
                std::to_string(b.CreateDelayMs) + "," + std::to_string(b.Note) + "," +
                UuidOf(b.Uuid);
    return text;
}

TEST(ScaleNetwork, SameOptionsSameNetworkAndAShortHistoryIsTheTailOfALongOne) {
    const TScaleNetwork year(Options(365));
    const TScaleNetwork again(Options(365));
    const TScaleNetwork month(Options(30));
    const TScaleNetwork otherSeed(Options(365, 8));
    // The last day counts as day Days - 1. So 365 days start 364 days before LastDay, and 30 days
    // start 29 days before it.
    EXPECT_EQ(year.FirstDay(), QDate(2025, 7, 1));
    EXPECT_EQ(month.FirstDay(), QDate(2026, 6, 1));
    // Units do not depend on the length of the history: the year and the month agree on each
    // station's latitude, and a second build gives the same uuids.
    for (size_t i = 0; i < year.Units().size(); ++i) {
        EXPECT_EQ(UuidOf(year.Units()[i].Uuid), UuidOf(again.Units()[i].Uuid));
        EXPECT_EQ(year.Units()[i].Latitude, month.Units()[i].Latitude);
    }
    EXPECT_NE(year.Units()[0].Latitude, otherSeed.Units()[0].Latitude);
    // Day 0 of the month is day 335 of the year (365 - 30). Days 0, 17 and 29 cover the month's
    // start, middle and end.
    for (const int day : {0, 17, 29}) {
        const std::string tail = Fingerprint(month.Day(day));
        EXPECT_EQ(Fingerprint(year.Day(335 + day)), tail) << day;
        EXPECT_EQ(Fingerprint(again.Day(335 + day)), tail) << day;
        EXPECT_NE(Fingerprint(otherSeed.Day(335 + day)), tail) << day;
    }
}

// Each case changes one option, and the message must start with the case's text. The NaN case
// checks only the prefix, leaving out how the value is printed.
TEST(ScaleNetwork, RefusesOptionsOutOfRange) {
    struct TCase {
        const char* Name;
        int Days;
        double PerDay;
        int Stations;
        const char* Message;
    };
    const TCase cases[] = {
        {"no days", 0, 100, 48, "days of history must lie within 1..36600, not 0"},
        {"negative rate", 10, -1, 48, "commands a day must lie within 0..1000000, not -1"},
        {"not a number", 10, std::nan(""), 48, "commands a day must lie within"},
        {"one station", 10, 100, 1, "stations must lie within 2..99, not 1"},
        {"too many stations", 10, 100, 100, "stations must lie within 2..99, not 100"},
    };
    for (const TCase& c : cases) {
        TScaleOptions options = Options(c.Days);
        options.CommandsPerDay = c.PerDay;
        options.Stations = c.Stations;
        try {
            TScaleNetwork network(options);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.Message)))
                << c.Name << ": " << e.what();
        }
    }
}

TEST(ScaleNetwork, StationsWorkstationsAndChannels) {
    TScaleOptions options = Options(1);
    options.Stations = 60;
    const TScaleNetwork network(options);
    ASSERT_EQ(network.Units().size(), 60u);
    std::set<std::string> names;
    for (const TScaleUnit& unit : network.Units()) {
        // Every station must lie within this latitude and longitude box, and all 60 names must
        // differ.
        EXPECT_TRUE(unit.Latitude >= 45.35 && unit.Latitude <= 55.15) << unit.Name;
        EXPECT_TRUE(unit.Longitude >= 23.95 && unit.Longitude <= 47.00) << unit.Name;
        names.insert(unit.Name);
    }
    EXPECT_EQ(names.size(), 60u);
    // Each station has one or two workstations; six command posts have none.
    std::map<int, int> perStation;
    int posts = 0;
    for (const TScaleArm& arm : network.Arms()) {
        // Arm(Id) must return the very element held in Arms(), not a copy, for every id.
        EXPECT_EQ(&network.Arm(arm.Id), &arm);
        if (arm.UnitId == 0)
            ++posts;
        else
            ++perStation[arm.UnitId];
    }
    EXPECT_EQ(posts, 6);
    EXPECT_EQ(perStation.size(), 60u);
    // 81 workstations in all. With 6 posts and every station holding one, 15 stations hold a
    // second.
    EXPECT_EQ(network.Arms().size(), 60u + 15u + 6u);
    std::set<std::string> frequencies;
    for (const TScaleChannel& channel : network.Channels()) {
        frequencies.insert(channel.Frequency);
        // Every channel belongs to a command-post workstation, and no two channels share a
        // frequency.
        EXPECT_EQ(network.Arm(channel.PostArmId).UnitId, 0);
    }
    EXPECT_EQ(frequencies.size(), network.Channels().size());
    // The first frequency must end with the unit text, so find lands exactly that many bytes
    // before the end.
    EXPECT_EQ(network.Channels().front().Frequency.find(" МГц"),
              network.Channels().front().Frequency.size() - std::string(" МГц").size());
}

// Where two bearings from different stations cross, on a local flat projection: good
// enough for stations and emitters a few hundred kilometres apart.
std::optional<std::pair<double, double>> Crossing(const TScaleUnit& AFirst, int ABearing1,
                                                  const TScaleUnit& ASecond, int ABearing2) {
    // k scales longitude differences by the cosine of the mean latitude, so east and north offsets
    // are both in degrees of latitude. Each bearing becomes a unit direction, with x east (sin)
    // and y north (cos), measured clockwise from north.
    const double k = std::cos(qDegreesToRadians((AFirst.Latitude + ASecond.Latitude) / 2));
    const double d1x = std::sin(qDegreesToRadians(ABearing1)),
                 d1y = std::cos(qDegreesToRadians(ABearing1));
    const double d2x = std::sin(qDegreesToRadians(ABearing2)),
                 d2y = std::cos(qDegreesToRadians(ABearing2));
    // det is the cross product of the two directions. Below 0.2 the lines meet at less than about
    // 11.5 degrees, and a small bearing error moves the crossing far.
    const double det = d1x * -d2y + d2x * d1y;
    if (std::fabs(det) < 0.2)
        return std::nullopt; // nearly parallel: no useful fix
    const double bx = (ASecond.Longitude - AFirst.Longitude) * k;
    const double by = ASecond.Latitude - AFirst.Latitude;
    // t is the distance along the first bearing to the crossing, in degrees of latitude, solved by
    // Cramer's rule. Example: station one bears 90, and station two lies one degree of longitude
    // east at the same latitude and bears 0. Then det = -1, t = k, and the crossing is station
    // two's own position.
    const double t = (bx * -d2y + d2x * by) / det;
    // A non-positive t means the lines cross behind the first station, not where its bearing
    // points.
    if (t <= 0)
        return std::nullopt;
    return std::make_pair(AFirst.Latitude + t * d1y, AFirst.Longitude + t * d1x / k);
}

TEST(ScaleNetwork, ADayHasTheShapeOfAWorkingNetwork) {
    const TScaleNetwork network(Options(14));
    std::map<int, int> commandsByWeekday;
    std::array<int, 24> byHour{};
    long long commands = 0;
    long long bearings = 0;
    int silent = 0;
    int longest = 0;
    int fixesNearTheirCommand = 0;
    int fixes = 0;
    for (int d = 0; d < network.Days(); ++d) {
        const TScaleDay day = network.Day(d);
        commandsByWeekday[day.Date.dayOfWeek()] += static_cast<int>(day.Commands.size());
        std::vector<std::vector<const TScaleBearing*>> ofCommand(day.Commands.size());
        for (size_t i = 0; i < day.Commands.size(); ++i) {
            const TScaleCommand& c = day.Commands[i];
            // DayNum runs from 1 in list order, and the list is sorted by second, so DayNum is the
            // order in which the commands happened.
            EXPECT_EQ(c.DayNum, static_cast<int>(i) + 1);
            if (i > 0) {
                EXPECT_LE(day.Commands[i - 1].Second, c.Second);
            }
            EXPECT_TRUE(c.Second >= 0 && c.Second < 86400);
            // Commands come only from command posts (UnitId 0); bearings, checked below, come only
            // from station workstations.
            EXPECT_EQ(network.Arm(c.ArmId).UnitId, 0);
            ++byHour[static_cast<size_t>(c.Second / 3600)];
        }
        int lastArrival = -1;
        for (const TScaleBearing& b : day.Bearings) {
            ASSERT_TRUE(b.Command >= 0 && b.Command < static_cast<int>(day.Commands.size()));
            EXPECT_GT(b.Second, day.Commands[static_cast<size_t>(b.Command)].Second);
            // Arrival is the second times 1000 plus CreateDelayMs. Bearings are listed in arrival
            // order, not grouped by command.
            EXPECT_GE(b.Second * 1000 + b.CreateDelayMs, lastArrival);
            lastArrival = b.Second * 1000 + b.CreateDelayMs;
            EXPECT_TRUE(b.Degrees >= 0 && b.Degrees < 360);
            EXPECT_NE(network.Arm(b.ArmId).UnitId, 0);
            ofCommand[static_cast<size_t>(b.Command)].push_back(&b);
        }
        commands += static_cast<long long>(day.Commands.size());
        bearings += static_cast<long long>(day.Bearings.size());
        for (const auto& own : ofCommand) {
            silent += own.empty();
            longest = std::max(longest, static_cast<int>(own.size()));
            // The first two bearings from different stations cross near the emitter: the
            // fixes of one command lie close together.
            std::vector<std::pair<double, double>> points;
            // Only the first four bearings of a command are paired as neighbours, giving up to
            // three crossings. A pair from one station starts at one point and is skipped.
            for (size_t i = 0; i + 1 < std::min<size_t>(own.size(), 4); ++i) {
                const TScaleUnit& u1 =
                    network.Units()[static_cast<size_t>(network.Arm(own[i]->ArmId).UnitId - 1)];
                const TScaleUnit& u2 =
                    network.Units()[static_cast<size_t>(network.Arm(own[i + 1]->ArmId).UnitId - 1)];
                if (u1.Id == u2.Id)
                    continue;
                if (const auto p = Crossing(u1, own[i]->Degrees, u2, own[i + 1]->Degrees))
                    points.push_back(*p);
            }
            if (points.size() >= 2) {
                ++fixes;
                // The distance between the first two crossings, with the longitude difference
                // scaled by the cosine of the first crossing's latitude.
                const double spread = std::hypot(points[0].first - points[1].first,
                                                 (points[0].second - points[1].second) *
                                                     std::cos(qDegreesToRadians(points[0].first)));
                fixesNearTheirCommand += spread < 0.5; // degrees of latitude: 55 km
            }
        }
    }
    const double perDay = network.Options().CommandsPerDay;
    // Over the 14 days, the mean number of commands a day must lie within 5% of the configured
    // rate.
    EXPECT_NEAR(static_cast<double>(commands) / network.Days(), perDay, perDay * 0.05);
    const double share = static_cast<double>(silent) / static_cast<double>(commands);
    EXPECT_TRUE(share > 0.40 && share < 0.48) << share;
    const double mean = static_cast<double>(bearings) / static_cast<double>(commands);
    // Together with the silent share, this means bearings concentrate on few commands. For
    // example, 44% silent and a mean of 2.6 leave about 4.6 bearings for each command that has
    // any.
    EXPECT_TRUE(mean > 2.4 && mean < 2.8) << mean;
    EXPECT_GE(longest, 40);
    // Weekdays are busier than weekends, the mornings than the nights.
    int weekdays = 0;
    for (int d = 1; d <= 5; ++d)
        weekdays += commandsByWeekday[d];
    // Qt numbers Monday 1 to Sunday 7. The weekday mean per day must exceed the weekend mean by
    // more than 20%.
    EXPECT_GT(weekdays / 5.0, (commandsByWeekday[6] + commandsByWeekday[7]) / 2.0 * 1.2);
    // Counted over all 14 days: hour 10 must hold more than five times the commands of hour 3.
    EXPECT_GT(byHour[10], byHour[3] * 5);
    EXPECT_GT(fixes, 1000);
    // More than 1000 commands must give two crossings, and over 80% of those must lie within half
    // a degree of each other.
    EXPECT_GT(fixesNearTheirCommand, fixes * 0.8);
}

TEST(ScaleNetwork, UuidsAreVersion4AndDistinct) {
    const TScaleNetwork network(Options(2));
    std::set<std::string> seen;
    // Index 14 is the version digit and index 19 the variant digit of the uuid text. The set is
    // shared by units, workstations, commands and bearings, so a uuid repeated across any of them
    // fails.
    const auto check = [&](const TUuidText& AUuid) {
        const std::string text = UuidOf(AUuid);
        EXPECT_EQ(text[8], '-');
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    };
    for (const TScaleUnit& unit : network.Units())
        check(unit.Uuid);
    for (const TScaleArm& arm : network.Arms())
        check(arm.Uuid);
    for (int d = 0; d < network.Days(); ++d) {
        const TScaleDay day = network.Day(d);
        for (const TScaleCommand& c : day.Commands)
            check(c.Uuid);
        for (const TScaleBearing& b : day.Bearings)
            check(b.Uuid);
    }
}

} // namespace
