// Station colours: a palette that keeps twenty stations apart by a perceptual distance, one
// colour per station fixed at its first use, and the assignment kept across a restart.
#include "ui/map/MapOverlays.h"
#include "ui/map/StationColors.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Stations in a row, 0.1° apart.
QString Station(int i) {
    return StationKey({45.0 + i * 0.1, 30.0});
}

} // namespace

// The colour difference against the published test data (Sharma, Wu and Dalal, table 1).
TEST(StationColors, DeltaE2000MatchesThePublishedPairs) {
    const struct {
        int pair;
        TLab p, q;
        double dE;
    } cases[] = {
        {1, {50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {7, {50, 0, 0}, {50, -1, 2}, 2.3669},
        {13, {50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {17, {50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {19, {50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0000},
        {25, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {34, {2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_NEAR(DeltaE2000(c.p, c.q), c.dE, 5e-5);
        EXPECT_NEAR(DeltaE2000(c.q, c.p), c.dE, 5e-5);
    }
}

// Twenty stations drawn one after another get twenty colours, any two more than 12 apart in
// CIEDE2000: above 10 two colours read as different colours, not as shades of one. None is
// grey or near black (vivid: chroma of 30 at least, lightness above 30), and none looks
// like the white fix ellipse or is the plain bearing blue. The first ten, what a network
// mostly shows at once, stay more than 20 apart.
TEST(StationColors, TwentyStationsGetTwentyColoursFarApart) {
    for (const int from : {0, 100, 200}) { // three sets of stations, three first choices
        SCOPED_TRACE(from);
        TStationColors colors;
        QVector<TColor> given;
        for (int i = from; i < from + 20; ++i)
            given << colors.ColorOf(Station(i));
        for (qsizetype i = 0; i < given.size(); ++i) {
            SCOPED_TRACE(i);
            const TLab lab = LabOf(given[i]);
            EXPECT_GE(std::hypot(lab.a, lab.b), 30);
            EXPECT_GT(lab.L, 30);
            EXPECT_GT(DeltaE2000(lab, LabOf(TMapOverlays::FixEllipseColor)), 12);
            EXPECT_NE(given[i], TMapOverlays::LodvarLineColor);
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_GT(DeltaE2000(lab, LabOf(given[j])), i < 10 ? 20 : 12) << j;
        }
    }
}

TEST(StationColors, KeyIsThePositionToAMicroDegree) {
    const struct {
        const char* name;
        TCoordinate a, b;
        bool same;
    } cases[] = {
        {"rounding noise", {50.0, 30.0}, {50.00000049, 29.99999951}, true},
        {"negative zero", {-0.0, -0.0}, {0.0, 0.0}, true},
        {"ten centimetres apart", {50.0, 30.0}, {50.000001, 30.0}, false},
        {"latitude and longitude swapped", {50.0, 30.0}, {30.0, 50.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StationKey(c.a) == StationKey(c.b), c.same)
            << StationKey(c.a).toStdString() << " " << StationKey(c.b).toStdString();
    }
    EXPECT_EQ(StationKey({-49.5, 31.25}), QStringLiteral("-49500000,31250000"));
}

// The first choice depends on nothing but the key (no per-process hash seed), and spreads
// stations over the whole palette.
TEST(StationColors, FirstChoiceIsFixedByTheKey) {
    EXPECT_EQ(StationColor(StationKey({50, 30})), StationPalette[7]);
    EXPECT_EQ(StationColor(StationKey({50, 32})), StationPalette[5]);
    EXPECT_EQ(StationColor(StationKey({49, 31})), StationPalette[14]);
    int used[StationPalette.size()] = {};
    for (int i = 0; i < 2000; ++i) {
        const TColor c = StationColor(StationKey({45.0 + i * 0.01, 30.0}));
        for (size_t k = 0; k < StationPalette.size(); ++k)
            used[k] += c == StationPalette[k];
    }
    for (const int n : used)
        EXPECT_GT(n, 50);
}

// The first station takes its first choice; the next, the colour least like it; once given, a
// colour stays, whatever is asked for after it.
TEST(StationColors, AStationKeepsTheColourItWasGiven) {
    const QString first = Station(0), second = Station(1);
    TStationColors colors;
    const TColor a = colors.ColorOf(first);
    const TColor b = colors.ColorOf(second);
    EXPECT_EQ(a, StationColor(first));
    for (const TColor other : StationPalette) {
        if (other != a) {
            EXPECT_GE(DeltaE2000(LabOf(a), LabOf(b)), DeltaE2000(LabOf(a), LabOf(other)));
        }
    }
    for (int i = 1; i < 40; ++i)
        colors.ColorOf(Station(i));
    EXPECT_EQ(colors.ColorOf(first), a);
    EXPECT_EQ(colors.ColorOf(second), b);

    // Past twenty stations each colour serves two before any serves three.
    QHash<TColor, int> users;
    for (int i = 0; i < 40; ++i)
        ++users[colors.ColorOf(Station(i))];
    EXPECT_EQ(users.size(), qsizetype(StationPalette.size()));
    for (const int n : std::as_const(users))
        EXPECT_EQ(n, 2);
}

// A restart: a new colour source over the same file gives every station the colour it had,
// whatever order the stations come in, and a station added since takes a colour that no
// other has without moving any.
TEST(StationColors, AssignmentsOutliveTheRunAndAStationAddedMovesNone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QLatin1String(TStationColors::FileName));
    QHash<QString, TColor> before;
    {
        TStationColors colors;
        colors.KeepIn(file);
        for (int i = 0; i < 12; ++i)
            before.insert(Station(i), colors.ColorOf(Station(i)));
    }
    TStationColors restarted;
    restarted.KeepIn(file);
    const TColor added = restarted.ColorOf(StationKey({60, 40}));
    for (int i = 11; i >= 0; --i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(restarted.ColorOf(Station(i)), before.value(Station(i)));
        EXPECT_NE(added, before.value(Station(i)));
    }

    // Without the file, the same stations in another order would not all keep their colour:
    // the file is what holds them.
    TStationColors forgetful;
    QSet<QString> moved;
    for (int i = 11; i >= 0; --i)
        if (forgetful.ColorOf(Station(i)) != before.value(Station(i)))
            moved << Station(i);
    EXPECT_FALSE(moved.isEmpty());
}

// The file as an administrator may find it: lines it cannot use are passed over, a colour
// the palette does not have is given anew, and a file that cannot be written leaves the
// colours holding for the run.
TEST(StationColors, ABadOrUnwritableFileCostsOnlyItsOwnLines) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("colours.txt"));
    const QString kept = Station(3), foreign = Station(4);
    const TColor keptColor = StationPalette[7];
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write((QStringLiteral("junk\n=#ffffff\n%1=#abcdef\n%2=%3\r\n%2 #000000\n")
                   .arg(foreign, kept, QStringLiteral("#8f7c00")))
                  .toUtf8());
    out.close();
    ASSERT_EQ(StationPalette[7], 0x00007C8Fu) << "#8f7c00";
    TStationColors colors;
    colors.KeepIn(file);
    EXPECT_EQ(colors.ColorOf(kept), keptColor);
    EXPECT_NE(colors.ColorOf(foreign), 0x00EFCDABu);
    EXPECT_TRUE(std::find(StationPalette.begin(), StationPalette.end(), colors.ColorOf(foreign)) !=
                StationPalette.end());

    TStationColors unwritable;
    unwritable.KeepIn(folder.filePath(QStringLiteral("no-such-folder/colours.txt")));
    const TColor c = unwritable.ColorOf(kept);
    EXPECT_EQ(unwritable.ColorOf(kept), c);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("no-such-folder"))));
}
