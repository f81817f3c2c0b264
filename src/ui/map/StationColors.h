// Colours that tell the stations apart: each station has one colour, the same in the
// bearings view, the intersections view and every export, and the same from run to run.
//
// The palette is Green-Armytage's "colour alphabet" (2010), 26 colours chosen to be told
// apart at a glance, without the six that fail here: ebony and iron (black and grey, lost on
// the dark base map and satellite tiles), damson and navy (too dark for them), xanthin and
// zinnia (too close to yellow and red). Any two of the twenty left differ by more than 12
// in CIEDE2000; the page rings every line and marker in a halo, so that the light ones
// read on light maps and the dark ones on dark tiles.
//
// Assignment: a station gets its colour when it is first drawn, and keeps it. It takes one
// of the palette entries that the fewest stations have (so the first twenty stations all
// differ): the one that looks least like the colours already given (the largest smallest
// CIEDE2000 difference to them), so that a few stations get colours far apart; the first
// station, and ties, go by its own first choice, a fixed hash of its key. With a file to
// keep them in (the per-user settings folder), the assignments outlive the run, so a
// station added later takes a colour without moving another's; without a file they hold
// for the run.
#pragma once

#include "geo/DestinationPoint.h"
#include "ui/map/WebMap.h"

#include <QHash>
#include <QString>
#include <array>
#include <utility>

inline constexpr std::array<TColor, 20> StationPalette{
    0x00FFA0F0, // amethyst  #F0A0FF
    0x00DC7500, // blue      #0075DC
    0x00003F99, // caramel   #993F00
    0x00315C00, // forest    #005C31
    0x0048CE2B, // green     #2BCE48
    0x0099CCFF, // honeydew  #FFCC99
    0x00B5FF94, // jade      #94FFB5
    0x00007C8F, // khaki     #8F7C00
    0x0000CC9D, // lime      #9DCC00
    0x008800C2, // mallow    #C20088
    0x0005A4FF, // orpiment  #FFA405
    0x00BBA8FF, // pink      #FFA8BB
    0x00006642, // quagmire  #426600
    0x001000FF, // red       #FF0010
    0x00F2F15E, // sky       #5EF1F2
    0x008F9900, // turquoise #00998F
    0x0066FFE0, // uranium   #E0FF66
    0x00FF0A74, // violet    #740AFF
    0x00000099, // wine      #990000
    0x0000E1FF, // yellow    #FFE100
};

// CIELAB (D65) of an sRGB colour, and the CIEDE2000 difference of two (CIE 142-2001, as
// Sharma, Wu and Dalal set it out, 2005): how far apart two colours look; above about 10
// they read as different colours rather than shades of one.
struct TLab {
    double L, a, b;
};
TLab LabOf(TColor color);
double DeltaE2000(const TLab& p, const TLab& q);

// The station's identity: its position to a micro-degree (about 0.1 m), so the units list,
// the bearings and the intersections, which each carry the position, agree on it.
QString StationKey(const TCoordinate& station);
// The same identity as whole micro-degrees (latitude, longitude), without building its text.
std::pair<qint64, qint64> StationMicroDegrees(const TCoordinate& station);

// The station's first choice of colour: a fixed hash (FNV-1a of the key's UTF-8) picks a
// palette entry, the same on every computer.
TColor StationColor(const QString& stationKey);

class TStationColors {
public:
    // The name of the file in the per-user settings folder.
    static constexpr auto FileName = "StationColors.txt";

    // Kept for this run only until KeepIn names a file.
    TStationColors() = default;

    // Reads the assignments kept in the file (none when it is missing or unreadable; lines
    // it cannot use are passed over) and writes the file whole at each new assignment. A
    // file that cannot be written is reported as a warning in the log: the colours hold for
    // the run.
    void KeepIn(const QString& fileName);

    // The station's colour, assigned on its first request.
    TColor ColorOf(const QString& stationKey);

private:
    TColor Assign(const QString& stationKey) const;
    void Save() const;

    QString FFileName;
    QHash<QString, TColor> FColors; // station key -> palette entry
};
