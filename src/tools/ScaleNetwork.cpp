/*
 * Builds the synthetic direction-finding network that TScaleNetwork describes and generates its
 * days on demand. The constructor checks the options, then makes stations, workstations, channels
 * and emitters in that order, each from its own TRandom stream seeded by mixing the seed with a
 * different constant. Each later step reads tables the earlier ones made. Day rebuilds one date
 * from a generator seeded by that date: it draws commands, sorts and numbers them by time, then
 * draws each command's bearings from the stations that hear its emitter. Output follows from the
 * order and number of draws in each function, so adding, removing or reordering a draw changes
 * every value after it.
 */
#include "tools/ScaleNetwork.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// Looks up the text in the "TScaleNetwork" translation context; used only for the constructor's
// error messages, whose %1 is filled by arg.
QString Tr(const char* AText) {
    return QCoreApplication::translate("TScaleNetwork", AText);
}

// Operating area, degrees (the demo network's).
constexpr double SouthLat = 45.35;
constexpr double NorthLat = 55.15;
constexpr double WestLon = 23.95;
constexpr double EastLon = 47.00;
// SectorOf splits the area into SectorRows × SectorColumns cells, so addresses run 1..24, with 1
// in the north-west corner and 24 in the south-east.
constexpr int SectorRows = 4;
constexpr int SectorColumns = 6;

constexpr double EarthRadiusKm = 6378.137;
// MakeEmitters keeps stations within this great-circle distance, plus the nearest three wherever
// they are.
constexpr double HearingRangeKm = 450;
constexpr double Rad = std::numbers::pi / 180;

constexpr int ChannelCount = 160;
constexpr int CommandPosts = 6;

// SplitMix64: spreads a seed over 64 bits; also the seeding of TRandom.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// xoshiro256** with conversions of our own, so that a seed draws the same numbers with
// every compiler and standard library.
class TRandom {
public:
    // Each state word is Mix of the word before, starting from the seed, so nearby seeds still
    // give unrelated states.
    explicit TRandom(std::uint64_t ASeed) {
        for (std::uint64_t& word : FState)
            word = ASeed = Mix(ASeed);
    }

    // The output is taken from FState[1] before the update; the xor steps must keep their order,
    // as each reads words changed by the one before.
    std::uint64_t Next() {
        const std::uint64_t result = Rotl(FState[1] * 5, 7) * 9;
        const std::uint64_t t = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= t;
        FState[3] = Rotl(FState[3], 45);
        return result;
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Maps [0, 1) linearly onto ALow..AHigh; Uniform(-25, 25) with a draw of 0.5 gives 0.
    double Uniform(double ALow, double AHigh) { return ALow + (AHigh - ALow) * Uniform(); }
    // Uniform integer in [0, ACount).
    int Below(int ACount) { return static_cast<int>(Uniform() * ACount); }
    // Always consumes one draw, whatever the outcome, so the stream advances the same way either
    // way; Chance(0) is never true.
    bool Chance(double AProbability) { return Uniform() < AProbability; }
    // Standard normal (Box-Muller).
    double Normal() {
        const double u = 1 - Uniform(); // (0, 1]: the logarithm is finite
        // Only the cosine half of the Box-Muller pair is used, so each call consumes two draws.
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * Uniform());
    }
    // Sixteen bytes come from two draws, most significant byte first, before the version and
    // variant bits overwrite parts of bytes 6 and 8.
    TUuidText Uuid() {
        std::array<unsigned char, 16> bytes{};
        const std::uint64_t high = Next();
        const std::uint64_t low = Next();
        for (int i = 0; i < 8; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(high >> (56 - 8 * i));
            bytes[static_cast<size_t>(8 + i)] = static_cast<unsigned char>(low >> (56 - 8 * i));
        }
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
        static constexpr char Hex[] = "0123456789abcdef";
        TUuidText text{};
        size_t out = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits and
            // 4 hyphens fill all 36 characters, with no terminating zero.
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text[out++] = '-';
            text[out++] = Hex[bytes[i] >> 4];
            text[out++] = Hex[bytes[i] & 0x0F];
        }
        return text;
    }

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> FState{};
};

// Haversine distance on a sphere of EarthRadiusKm; the min keeps asin's argument at most 1 when
// rounding lifts sqrt(a) just above it for nearly antipodal points.
double DistanceKm(double ALat1, double ALon1, double ALat2, double ALon2) {
    const double dLat = (ALat2 - ALat1) * Rad;
    const double dLon = (ALon2 - ALon1) * Rad;
    const double a = std::pow(std::sin(dLat / 2), 2) + std::cos(ALat1 * Rad) *
                                                           std::cos(ALat2 * Rad) *
                                                           std::pow(std::sin(dLon / 2), 2);
    return 2 * EarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Initial great-circle bearing from the first point to the second, degrees clockwise from
// north in [0, 360).
double InitialBearing(double ALat1, double ALon1, double ALat2, double ALon2) {
    const double phi1 = ALat1 * Rad;
    const double phi2 = ALat2 * Rad;
    const double dLon = (ALon2 - ALon1) * Rad;
    const double theta = std::atan2(std::sin(dLon) * std::cos(phi2),
                                    std::cos(phi1) * std::sin(phi2) -
                                        std::sin(phi1) * std::cos(phi2) * std::cos(dLon));
    // atan2 gives -180..180 degrees; adding 360 before fmod maps it to [0, 360), so -90 (due west)
    // becomes 270.
    return std::fmod(theta / Rad + 360, 360);
}

// Rows count from the north and columns from the west; the clamps put points on the south or east
// edge into the last row or column. Example: latitude 50.25, longitude 35.475 give row 2, column
// 3, sector 16.
int SectorOf(double ALat, double ALon) {
    const int row =
        std::clamp(static_cast<int>((NorthLat - ALat) / (NorthLat - SouthLat) * SectorRows), 0,
                   SectorRows - 1);
    const int column =
        std::clamp(static_cast<int>((ALon - WestLon) / (EastLon - WestLon) * SectorColumns), 0,
                   SectorColumns - 1);
    return 1 + row * SectorColumns + column;
}

// Relative share of the commands in each hour of the day.
constexpr std::array<double, 24> HourWeights = {0.25, 0.20, 0.18, 0.18, 0.22, 0.35, 0.60, 0.90,
                                                1.20, 1.40, 1.50, 1.45, 1.20, 1.15, 1.35, 1.45,
                                                1.40, 1.25, 1.00, 0.85, 0.70, 0.55, 0.42, 0.32};

// Relative volume by ISO day of the week (1: Monday); averages 1 over a week.
double WeekdayFactor(int ADayOfWeek) {
    // Days 6 and 7 are Saturday and Sunday: 5 × 1.08 + 2 × 0.80 = 7.
    return ADayOfWeek >= 6 ? 0.80 : 1.08;
}

int DrawSecondOfDay(TRandom& ARandom) {
    // Running sums of HourWeights, built once on first use; the last is 20.07.
    static const std::array<double, 24> cumulative = [] {
        std::array<double, 24> sums{};
        std::partial_sum(HourWeights.begin(), HourWeights.end(), sums.begin());
        return sums;
    }();
    const double u = ARandom.Uniform() * cumulative.back();
    // upper_bound finds the first running sum above u, the hour whose slice holds it: u = 0.3
    // passes 0.25 and stops at 0.45, hour 1. The second within the hour is then uniform.
    const int hour = static_cast<int>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                      cumulative.begin());
    return std::min(hour, 23) * 3600 + ARandom.Below(3600);
}

// Bearings of one command: none for about 44 % of the commands; of the others mostly 2 to
// 4, then a power-law tail from 9 (capped at 150). About 2.6 on average.
int DrawBearingCount(TRandom& ARandom) {
    // The head's shares sum to 0.915, leaving 0.085 of the non-empty commands to the tail.
    if (ARandom.Chance(0.44))
        return 0;
    static constexpr std::array<double, 8> head = {0.05, 0.34,  0.24, 0.12,
                                                   0.07, 0.045, 0.03, 0.02}; // 1..8
    double u = ARandom.Uniform();
    // Walks the shares, subtracting each one passed: u = 0.5 leaves 0.45 after 1 and 0.11 after 2,
    // and 0.11 < 0.24 returns 3.
    for (size_t k = 0; k < head.size(); ++k) {
        if (u < head[k])
            return static_cast<int>(k) + 1;
        u -= head[k];
    }
    // A Pareto draw with minimum 9 and index 1.6; 1 - Uniform() lies in (0, 1], so the power is
    // finite. A draw of 0.5 gives about 13.9, truncated to 13.
    const double tail = 9 * std::pow(1 - ARandom.Uniform(), -1 / 1.6);
    return static_cast<int>(std::min(tail, 150.0));
}

// Measured bearing: the true one with the noise of a working direction finder, now and
// then a poor reading, and rarely a reflection far off.
int NoisyBearing(double ATrue, TRandom& ARandom) {
    double error = 0;
    const double u = ARandom.Uniform();
    if (u < 0.92)
        error = 1.2 * ARandom.Normal();
    else if (u < 0.98)
        error = 4.0 * ARandom.Normal();
    else
        error = ARandom.Uniform(-25, 25);
    // In C++ % keeps the dividend's sign, hence the next line: 0.3 with an error of -2 rounds to
    // -2 and becomes 358, while 359.5 + 1 rounds to 361 and becomes 1.
    const int degrees = static_cast<int>(std::lround(ATrue + error)) % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

std::string TwoDigits(int AValue) {
    // Handles 0..99 only; the constructor caps Stations at 99, so station ids fit. 7 gives "07".
    return std::string(1, static_cast<char>('0' + AValue / 10)) +
           static_cast<char>('0' + AValue % 10);
}

// "145.500 МГц": megahertz with three decimals.
std::string FrequencyText(std::int64_t AHertz) {
    // Hertz below a kilohertz are dropped; adding 1000 to the kilohertz remainder and dropping the
    // leading 1 zero-pads it: 30 025 000 Hz gives "1025", then "30.025".
    const std::int64_t kilohertz = AHertz / 1000;
    const std::string fraction = std::to_string(1000 + kilohertz % 1000).substr(1);
    return std::to_string(kilohertz / 1000) + "." + fraction + " МГц";
}

} // namespace

// Built once on first use; commands store indices into this list, so its order fixes what each
// Note refers to.
const std::vector<std::string>& ScaleCommandNotes() {
    static const std::vector<std::string> notes = {"Повторний пошук",      "Короткі сеанси",
                                                   "Цифровий сигнал",      "Нова частота",
                                                   "Перевірити за планом", "Пакетна передача"};
    return notes;
}

const std::vector<std::string>& ScaleBearingNotes() {
    static const std::vector<std::string> notes = {"Слабкий сигнал", "Можливе відбиття", "Завади",
                                                   "Короткий сеанс"};
    return notes;
}

TScaleNetwork::TScaleNetwork(const TScaleOptions& AOptions) : FOptions(AOptions) {
    if (FOptions.Days < 1 || FOptions.Days > 36600)
        throw Exception(Tr("days of history must lie within 1..36600, not %1").arg(FOptions.Days));
    // Written as a negation so that NaN, for which both comparisons are false, is rejected too.
    if (!(FOptions.CommandsPerDay >= 0 && FOptions.CommandsPerDay <= 1e6))
        throw Exception(
            Tr("commands a day must lie within 0..1000000, not %1").arg(FOptions.CommandsPerDay));
    if (FOptions.Stations < 2 || FOptions.Stations > 99)
        throw Exception(Tr("stations must lie within 2..99, not %1").arg(FOptions.Stations));
    // An invalid LastDay means today, so such a network's dates depend on the day it is built.
    if (!FOptions.LastDay.isValid())
        FOptions.LastDay = QDate::currentDate();
    // The history ends with LastDay inclusive: Days = 1 makes FirstDay equal LastDay.
    FFirstDay = FOptions.LastDay.addDays(1 - FOptions.Days);
    if (!FFirstDay.isValid())
        throw Exception(Tr("the history would begin before the calendar does"));

    // Each part of the network draws from its own stream, so that one part's shape does
    // not move another's.
    MakeStations(Mix(FOptions.Seed ^ 0x5354));
    // Order matters: arms are made per station, channels take command posts from MakeArms, and
    // emitters are placed per channel and measured against the stations.
    MakeArms(Mix(FOptions.Seed ^ 0x4152));
    MakeChannels(Mix(FOptions.Seed ^ 0x4348));
    MakeEmitters(Mix(FOptions.Seed ^ 0x454D));
}

void TScaleNetwork::MakeStations(std::uint64_t ASeed) {
    static const char* const words[] = {"Вітер", "Граніт", "Дніпро", "Сокіл",   "Кедр",  "Лиман",
                                        "Степ",  "Бор",    "Озеро",  "Карпати", "Ясен",  "Явір",
                                        "Дуб",   "Клен",   "Берест", "Вільха",  "Верба", "Сосна",
                                        "Ялина", "Граб",   "Липа",   "Тополя",  "Горіх", "Каштан"};
    static const char* const sides[] = {"north-west", "north",   "north-east",
                                        "west",       "central", "east",
                                        "south-west", "south",   "south-east"};
    TRandom random(ASeed);
    // A jittered grid spreads the stations over the whole area, as a network is planned.
    const int columns = static_cast<int>(std::ceil(std::sqrt(FOptions.Stations * 1.5)));
    const int rows = (FOptions.Stations + columns - 1) / columns;
    std::vector<int> cells(static_cast<size_t>(rows * columns));
    std::iota(cells.begin(), cells.end(), 0);
    // Fisher-Yates shuffle; Below(i + 1) picks from 0..i, and the first Stations cells are used,
    // so no two stations share a cell.
    for (size_t i = cells.size() - 1; i > 0; --i)
        std::swap(cells[i], cells[static_cast<size_t>(random.Below(static_cast<int>(i) + 1))]);
    const double cellLat = (NorthLat - SouthLat) / rows;
    const double cellLon = (EastLon - WestLon) / columns;
    for (int i = 0; i < FOptions.Stations; ++i) {
        const int cell = cells[static_cast<size_t>(i)];
        TScaleUnit unit;
        unit.Id = i + 1;
        unit.Uuid = random.Uuid();
        // Here cell / columns counts rows from the south; the 0.15..0.85 jitter keeps each station
        // off its cell's edges, and rounding keeps four decimals.
        unit.Latitude =
            std::round((SouthLat + (cell / columns + random.Uniform(0.15, 0.85)) * cellLat) * 1e4) /
            1e4;
        unit.Longitude =
            std::round((WestLon + (cell % columns + random.Uniform(0.15, 0.85)) * cellLon) * 1e4) /
            1e4;
        // The 24 words repeat from station 25 on; the number keeps names distinct.
        unit.Name = "Пост-" + TwoDigits(unit.Id) + " " + words[i % std::size(words)];
        // A 3 × 3 grid counted from the north-west, in the order of sides: the far north-west
        // gives 0, the middle 4.
        const int side =
            3 * std::clamp(static_cast<int>((NorthLat - unit.Latitude) / (NorthLat - SouthLat) * 3),
                           0, 2) +
            std::clamp(static_cast<int>((unit.Longitude - WestLon) / (EastLon - WestLon) * 3), 0,
                       2);
        // The draw happens for every station, so later stations' draws never shift.
        if (!random.Chance(0.1))
            unit.Description = std::string("Direction finder, ") + sides[side] + " sector";
        FUnits.push_back(std::move(unit));
    }
}

void TScaleNetwork::MakeArms(std::uint64_t ASeed) {
    TRandom random(ASeed);
    // Indexed by Id - 1, which holds because MakeStations numbers stations 1..N in vector order.
    FStationArms.resize(FUnits.size());
    const auto add = [&](std::string AName, int AUnitId) {
        TScaleArm arm;
        // Ids are positions in FArms plus one, which Arm relies on.
        arm.Id = static_cast<int>(FArms.size()) + 1;
        arm.Uuid = random.Uuid();
        arm.Name = std::move(AName);
        arm.UnitId = AUnitId;
        FArms.push_back(std::move(arm));
        return FArms.back().Id;
    };
    for (const TScaleUnit& unit : FUnits) {
        std::vector<int>& own = FStationArms[static_cast<size_t>(unit.Id - 1)];
        own.push_back(add("АРМ-" + TwoDigits(unit.Id), unit.Id));
        // At 48 stations the 48 first and 12 second workstations take ids 1..60, and the command
        // posts 61..66 with UnitId 0.
        if (unit.Id % 4 == 0)
            own.push_back(add("АРМ-" + TwoDigits(unit.Id) + "-2", unit.Id));
    }
    for (int post = 1; post <= CommandPosts; ++post)
        FPostArms.push_back(add("АРМ КП-" + std::to_string(post), 0));
}

void TScaleNetwork::MakeChannels(std::uint64_t ASeed) {
    TRandom random(ASeed);
    // Bands (hertz) with their channel steps and shares of the plan.
    struct TBand {
        std::int64_t Low, High, Step;
        double Share;
    };
    static constexpr TBand bands[] = {{30'000'000, 88'000'000, 25'000, 0.4},
                                      {136'000'000, 174'000'000, 12'500, 0.3},
                                      {400'000'000, 470'000'000, 12'500, 0.3}};
    std::vector<std::int64_t> used;
    while (static_cast<int>(FChannels.size()) < ChannelCount) {
        double u = random.Uniform();
        size_t b = 0;
        // The last band is taken without a test, so rounding in the shares never leaves u
        // unplaced. u = 0.55 passes the first band's 0.4, leaving 0.15 < 0.3: the second band.
        while (b + 1 < std::size(bands) && u >= bands[b].Share)
            u -= bands[b++].Share;
        const TBand& band = bands[b];
        // Whole steps in the band, 3040 for the second; the draw never reaches High itself.
        const std::int64_t steps = (band.High - band.Low) / band.Step;
        const std::int64_t hertz =
            band.Low + band.Step * static_cast<std::int64_t>(random.Uniform() * steps);
        // A frequency already drawn is redrawn; each band holds thousands of steps, far more than
        // 160.
        if (std::find(used.begin(), used.end(), hertz) != used.end())
            continue;
        used.push_back(hertz);
        TScaleChannel channel;
        channel.Frequency = FrequencyText(hertz);
        // Zipf-like: the n-th channel drawn is about 1/n as busy as the first.
        channel.Weight = 1.0 / std::pow(static_cast<double>(FChannels.size()) + 1, 0.9);
        // Round robin: channel k goes to post k mod 6.
        channel.PostArmId = FPostArms[static_cast<size_t>(FChannels.size()) % FPostArms.size()];
        FChannels.push_back(std::move(channel));
    }
    double sum = 0;
    for (const TScaleChannel& channel : FChannels)
        FChannelCumulative.push_back(sum += channel.Weight);
}

void TScaleNetwork::MakeEmitters(std::uint64_t ASeed) {
    TRandom random(ASeed);
    FEmitters.resize(FChannels.size());
    for (std::vector<TEmitter>& emitters : FEmitters) {
        const int count = 1 + random.Below(3);
        for (int e = 0; e < count; ++e) {
            TEmitter emitter;
            emitter.Latitude = random.Uniform(SouthLat, NorthLat);
            emitter.Longitude = random.Uniform(WestLon, EastLon);
            emitter.Sector = SectorOf(emitter.Latitude, emitter.Longitude);
            std::vector<std::pair<double, int>> byRange;
            for (size_t s = 0; s < FUnits.size(); ++s)
                byRange.emplace_back(DistanceKm(emitter.Latitude, emitter.Longitude,
                                                FUnits[s].Latitude, FUnits[s].Longitude),
                                     static_cast<int>(s));
            // Sorted by distance, ties by station index; InRange holds indices into FUnits, not
            // ids.
            std::sort(byRange.begin(), byRange.end());
            // The nearest three hear it in any case: an emitter the network cannot hear
            // would not be tasked.
            for (size_t i = 0; i < byRange.size(); ++i)
                if (i < 3 || byRange[i].first <= HearingRangeKm) {
                    // The nearest three are always kept, so InRange holds at least min(3,
                    // Stations) entries and Day always has a station to report.
                    emitter.InRange.push_back(byRange[i].second);
                    emitter.RangeKm.push_back(byRange[i].first);
                }
            emitters.push_back(std::move(emitter));
        }
    }
}

int TScaleNetwork::PickChannel(double AUniform) const {
    // Same search as DrawSecondOfDay: with weights 1 and 0.536 the sums are 1 and 1.536, so a
    // scaled u of 1.2 picks channel 1.
    const double u = AUniform * FChannelCumulative.back();
    const auto found = std::upper_bound(FChannelCumulative.begin(), FChannelCumulative.end(), u);
    return std::min(static_cast<int>(found - FChannelCumulative.begin()),
                    static_cast<int>(FChannels.size()) - 1);
}

TScaleDay TScaleNetwork::Day(int AIndex) const {
    TScaleDay day;
    day.Date = FFirstDay.addDays(AIndex);
    // Seeded by the date's Julian day, not the index, so a date draws the same commands whatever
    // FirstDay is.
    TRandom random(Mix(FOptions.Seed ^ Mix(static_cast<std::uint64_t>(day.Date.toJulianDay()))));

    // A day-to-day swing of 8 % standard deviation, floored at 0 so a large negative draw gives an
    // empty day, not a negative count.
    const double mean = FOptions.CommandsPerDay * WeekdayFactor(day.Date.dayOfWeek()) *
                        std::max(0.0, 1 + 0.08 * random.Normal());
    // Truncating after adding a uniform rounds up with probability equal to the fraction: a mean
    // of 2958.9 gives 2959 nine times in ten, otherwise 2958.
    const int count = static_cast<int>(mean + random.Uniform()); // rounds without bias

    // Where each command's emitter stands today: its home and a few kilometres of drift.
    struct TTarget {
        const TEmitter* Emitter;
        double Latitude, Longitude;
    };
    std::vector<TTarget> targets;
    day.Commands.reserve(static_cast<size_t>(count));
    targets.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TScaleCommand command;
        command.Channel = PickChannel(random.Uniform());
        const TScaleChannel& channel = FChannels[static_cast<size_t>(command.Channel)];
        const std::vector<TEmitter>& emitters = FEmitters[static_cast<size_t>(command.Channel)];
        // Every channel has one to three emitters, so Below never gets 0.
        const TEmitter& emitter =
            emitters[static_cast<size_t>(random.Below(static_cast<int>(emitters.size())))];
        // Otherwise any of the six posts, possibly the usual one.
        command.ArmId = random.Chance(0.9)
                            ? channel.PostArmId
                            : FPostArms[static_cast<size_t>(random.Below(CommandPosts))];
        command.Second = DrawSecondOfDay(random);
        command.CreateDelayMs = 50 + random.Below(1950);
        command.Note =
            random.Chance(0.2) ? random.Below(static_cast<int>(ScaleCommandNotes().size())) : -1;
        command.Sector = random.Chance(0.92) ? emitter.Sector : 0;
        command.Uuid = random.Uuid();
        day.Commands.push_back(command);
        // Standard deviations of 0.03° latitude and 0.045° longitude, each about 3 km near 50°
        // north.
        targets.push_back({&emitter, emitter.Latitude + 0.03 * random.Normal(),
                           emitter.Longitude + 0.045 * random.Normal()});
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so commands in the same second keep their draw order and the output stays
    // reproducible.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return day.Commands[static_cast<size_t>(a)].Second <
               day.Commands[static_cast<size_t>(b)].Second;
    });
    {
        std::vector<TScaleCommand> sorted;
        std::vector<TTarget> sortedTargets;
        sorted.reserve(order.size());
        sortedTargets.reserve(order.size());
        for (const int i : order) {
            sorted.push_back(day.Commands[static_cast<size_t>(i)]);
            // DayNum is the 1-based position in time order.
            sorted.back().DayNum = static_cast<int>(sorted.size());
            // Targets are permuted with the commands, so targets[c] still belongs to Commands[c]
            // below.
            sortedTargets.push_back(targets[static_cast<size_t>(i)]);
        }
        day.Commands = std::move(sorted);
        targets = std::move(sortedTargets);
    }

    std::vector<std::pair<double, int>> heard; // perceived range, station index
    for (size_t c = 0; c < day.Commands.size(); ++c) {
        // Drawn for every command, including those that get no bearings, so the stream stays
        // aligned.
        const int bearings = DrawBearingCount(random);
        if (bearings == 0)
            continue;
        const TTarget& target = targets[c];
        // Nearer stations tend to report first; the order is loose.
        heard.clear();
        // 80 km of normal noise on the true range, so a nearer station usually, but not always,
        // comes first.
        for (size_t i = 0; i < target.Emitter->InRange.size(); ++i)
            heard.emplace_back(target.Emitter->RangeKm[i] + 80 * random.Normal(),
                               target.Emitter->InRange[i]);
        std::sort(heard.begin(), heard.end());
        // The first up to 12 bearings come from different stations in perceived order, later ones
        // from the nearest 6. With 3 stations hearing, bearings 0..2 are distinct and each later
        // one repeats one of them.
        const int distinct = std::min(static_cast<int>(heard.size()), 12);
        const int repeating = std::min(static_cast<int>(heard.size()), 6);
        // A command at second 3600 gets its first bearing at 3607..3643; 8 quick steps and 142
        // slow ones can carry the last about 34 400 seconds on, past midnight.
        int second = day.Commands[c].Second + 3;
        for (int b = 0; b < bearings; ++b) {
            // The first reports come within seconds; a long session re-reports for hours.
            second += b < 8 ? 4 + random.Below(37) : 20 + random.Below(221);
            const int station =
                heard[static_cast<size_t>(b < distinct ? b : random.Below(repeating))].second;
            const TScaleUnit& unit = FUnits[static_cast<size_t>(station)];
            const std::vector<int>& arms = FStationArms[static_cast<size_t>(station)];
            TScaleBearing bearing;
            bearing.Command = static_cast<int>(c);
            // Only stations whose id is divisible by 4 have arms[1].
            bearing.ArmId = arms.size() > 1 && random.Chance(0.3) ? arms[1] : arms[0];
            // Measured to today's drifted position, not the emitter's home.
            bearing.Degrees = NoisyBearing(
                InitialBearing(unit.Latitude, unit.Longitude, target.Latitude, target.Longitude),
                random);
            bearing.Second = second;
            bearing.CreateDelayMs = 200 + random.Below(2800);
            bearing.Note = random.Chance(0.07)
                               ? random.Below(static_cast<int>(ScaleBearingNotes().size()))
                               : -1;
            bearing.Uuid = random.Uuid();
            day.Bearings.push_back(bearing);
        }
    }
    // Orders by arrival in milliseconds, computed in 64 bits; stable, so ties keep generation
    // order. Command indices stay valid because Commands is not reordered again.
    std::stable_sort(day.Bearings.begin(), day.Bearings.end(),
                     [](const TScaleBearing& a, const TScaleBearing& b) {
                         return a.Second * 1000LL + a.CreateDelayMs <
                                b.Second * 1000LL + b.CreateDelayMs;
                     });
    return day;
}
