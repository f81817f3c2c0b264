// The generated network of the tile benchmarks: stations in the operating area whose
// bearings of 200 km point, with noise, towards a few hundred emitters over a week.
#pragma once

#include "data/BearingSet.h"

#include <QString>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The operating area's bounding box, in degrees of latitude and longitude.
inline constexpr double North = 55.15242200298276, East = 47.00449557216678;
inline constexpr double South = 45.3473299028322, West = 23.950354756230258;
inline constexpr double LengthMetres = 200000;
// Multiplies degrees into radians; dividing by it turns radians back into degrees.
inline constexpr double Rad = std::numbers::pi / 180;

// Initial great-circle bearing from point 1 to point 2, in degrees clockwise from north, within
// (-180, 180]. For example, from (0, 0) to (0, 1), y = sin 1° and x = 0, so atan2 gives 90, due
// east.
inline double InitialBearing(double lat1, double lon1, double lat2, double lon2) {
    const double dl = (lon2 - lon1) * Rad;
    const double y = std::sin(dl) * std::cos(lat2 * Rad);
    const double x = std::cos(lat1 * Rad) * std::sin(lat2 * Rad) -
                     std::sin(lat1 * Rad) * std::cos(lat2 * Rad) * std::cos(dl);
    return std::atan2(y, x) / Rad;
}

// Commands of 3 to 8 stations each, bearings with 1.5 degrees of noise towards one of the
// emitters, over seven days.
inline std::shared_ptr<const TBearingSet> Network(int stations, size_t bearings, unsigned seed) {
    std::mt19937 random(seed);
    // Stations and emitters are drawn half a degree inside the box on every side.
    std::uniform_real_distribution<double> latitude(South + 0.5, North - 0.5);
    std::uniform_real_distribution<double> longitude(West + 0.5, East - 0.5);
    std::normal_distribution<double> noise(0, 1.5);
    TBearingSetBuilder builder;
    std::vector<std::pair<double, double>> positions;
    for (int s = 0; s < stations; ++s) {
        positions.emplace_back(latitude(random), longitude(random));
        builder.AddStation(s + 1, QStringLiteral("S%1").arg(s + 1), positions.back().first,
                           positions.back().second);
    }
    std::vector<std::pair<double, double>> emitters;
    for (int e = 0; e < 400; ++e)
        emitters.emplace_back(latitude(random), longitude(random));
    builder.Reserve(bearings);
    std::uniform_int_distribution<int> perCommand(3, 8);
    // stations must be at least 1, or this range is empty.
    std::uniform_int_distribution<int> stationOf(0, stations - 1);
    std::uniform_int_distribution<size_t> emitterOf(0, emitters.size() - 1);
    // Each command's time is a second offset within seven days.
    std::uniform_int_distribution<qint64> timeOf(0, 7 * 86400 - 1);
    qint32 id = 1, command = 1;
    // Stops at exactly bearings bearings; the inner check cuts the last command short when it
    // would overshoot.
    while (builder.Count() < bearings) {
        const auto [elat, elon] = emitters[emitterOf(random)];
        const qint64 time = timeOf(random);
        // Frequency labels cycle over 140 to 159 by command number, so command 1 gets "141".
        const quint32 frequency = builder.FrequencyIndex(std::to_string(140 + command % 20));
        for (int k = perCommand(random); k > 0 && builder.Count() < bearings; --k) {
            // Stations are drawn independently, so one command may hold a station more than once.
            const int s = stationOf(random);
            const double exact =
                InitialBearing(positions[size_t(s)].first, positions[size_t(s)].second, elat, elon);
            // Wraps the rounded, noisy bearing into 0 to 359. For example, -3 % 360 gives -3, then
            // +360 gives 357; 365 gives 5.
            const qint64 degrees = ((std::lround(exact + noise(random)) % 360) + 360) % 360;
            // Adding k gives a command's bearings distinct times, k seconds after the command's
            // time.
            builder.AddBearing(id++, command, s, degrees, time + k, frequency);
        }
        ++command;
    }
    return builder.Finish();
}
