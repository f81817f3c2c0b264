// The compact reader of a range's bearings and the intersections computed from them, on
// the real PostgreSQL test server with the fixture network.
#include "PgTestServer.h"
#include "data/BearingRangeReader.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"
#include "tiles/RangeIntersections.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <tuple>

namespace {

// The range's first and last days, both included: the expected bearings below include those of 3
// November.
const QDate First(2026, 11, 1);
const QDate Last(2026, 11, 3);

// Each test gets its own connection, pointed at the shared test server in SetUp before the test
// body runs.
class BearingRangeReader : public testing::Test {
protected:
    void SetUp() override { TPgTestServer::Instance().PointAt(FCnn); }

    // True when libpq reports no open transaction. The tests check it after a successful read, a
    // refusal and a stopped read, so none may leave a transaction behind.
    bool Idle() const { return PQtransactionStatus(FCnn.Handle()) == PQTRANS_IDLE; }

    TDbConnection FCnn;
};

// Parses an ISO date-time, converts it to UTC and returns seconds since the epoch. The trailing Z
// in the expected times makes them UTC instants, so the result does not depend on the machine's
// zone.
qint64 Seconds(const char* dateTime) {
    return QDateTime::fromString(QString::fromLatin1(dateTime), Qt::ISODate)
        .toTimeSpec(Qt::UTC)
        .toSecsSinceEpoch();
}

// One fixture bearing as the reader should return it. Station is compared as Latin-1 text and
// Frequency as UTF-8, since the frequency text holds non-ASCII letters.
struct TExpected {
    qint32 Id;
    qint32 Command;
    const char* Station;
    int Degrees;
    const char* Time;
    const char* Frequency;
};

// The fixture's bearings of the first three days of November, whatever the chunk size.
TEST_F(BearingRangeReader, ReadsEveryBearingOfTheRange) {
    const TExpected expected[] = {
        {1, 1, "Alpha", 45, "2026-11-01T08:01:00Z", "145.500 МГц"},
        {2, 1, "Beta", 315, "2026-11-01T08:02:00Z", "145.500 МГц"},
        {3, 1, "Gamma", 0, "2026-11-01T08:03:00Z", "145.500 МГц"},
        {4, 3, "Alpha", 270, "2026-11-02T10:01:00Z", "27.065 МГц"},
        {5, 3, "Beta", 90, "2026-11-02T10:02:00Z", "27.065 МГц"},
        {6, 4, "Alpha", 45, "2026-11-03T11:31:00Z", "151.825 МГц"},
        {7, 4, "Beta", 315, "2026-11-03T11:32:00Z", "151.825 МГц"},
    };
    // Chunk sizes of one row, of three (which does not divide seven, so 3+3+1), and of all rows at
    // once must all give the same set.
    for (const int chunk : {1, 3, 50000}) {
        TBearingRangeOptions options;
        options.ChunkRows = chunk;
        const auto set = ReadBearingRange(FCnn, First, Last, options);
        ASSERT_TRUE(set);
        EXPECT_TRUE(Idle());
        ASSERT_EQ(set->Count(), std::size(expected)) << "chunk " << chunk;
        EXPECT_EQ(set->Skipped().Total(), 0);
        // The set keeps its own table of stations; bearings refer to it by index, and index 1 here
        // is Beta at latitude 50, longitude 32.
        ASSERT_EQ(set->Stations().size(), 3u);
        EXPECT_EQ(set->Stations()[1].Name, QStringLiteral("Beta"));
        EXPECT_EQ(set->Stations()[1].Latitude, 50);
        EXPECT_EQ(set->Stations()[1].Longitude, 32);
        // Nothing fixes the set's row order, so each bearing is found by its id rather than by its
        // position.
        std::map<qint32, size_t> byId;
        for (size_t i = 0; i < set->Count(); ++i)
            byId[set->Id(i)] = i;
        for (const TExpected& e : expected) {
            ASSERT_TRUE(byId.count(e.Id)) << e.Id;
            const size_t i = byId[e.Id];
            EXPECT_EQ(set->Command(i), e.Command) << e.Id;
            EXPECT_EQ(set->Stations()[set->Station(i)].Name, QString::fromLatin1(e.Station));
            EXPECT_EQ(set->Degrees(i), e.Degrees) << e.Id;
            EXPECT_EQ(set->Time(i), Seconds(e.Time)) << e.Id;
            // Frequency(i), like Station(i), is an index into a table of the set, not the text
            // itself.
            EXPECT_EQ(set->Frequencies()[set->Frequency(i)], QString::fromUtf8(e.Frequency));
        }
    }
    // One day as both ends gives only command 3's two bearings, ids 4 and 5.
    const auto oneDay = ReadBearingRange(FCnn, QDate(2026, 11, 2), QDate(2026, 11, 2));
    EXPECT_EQ(oneDay->Count(), 2u);
    // A range without bearings gives an empty set, not null. Its generation still differs from
    // another read's.
    const auto none = ReadBearingRange(FCnn, QDate(2026, 10, 15), QDate(2026, 10, 31));
    EXPECT_EQ(none->Count(), 0u);
    EXPECT_NE(none->Generation(), oneDay->Generation());
}

// A later read of what was added since (the ids above the last read's greatest) joined to
// the first gives what a full read gives; a new station comes with it.
TEST_F(BearingRangeReader, AddedBearingsJoinTheFirstRead) {
    auto& server = TPgTestServer::Instance();
    const auto first = ReadBearingRange(FCnn, First, Last);
    ASSERT_TRUE(first);
    // 7 is the greatest id among the fixture's bearings of the range.
    ASSERT_EQ(first->MaxId(), std::optional<qint32>(7));
    // A new station Delta, a workstation 12 on it, and two bearings: id 60 from the new
    // workstation, and id 61 on 2 November from workstation 1.
    server.ExecAsSuperuser(QStringLiteral(
        "INSERT INTO lodvar.units (id, name, x_coord, y_coord) VALUES (12, 'Delta', 48, 33);"
        "INSERT INTO lodvar.arms (id, name, id_unit) VALUES (12, 'a12', 12);"
        "INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar) VALUES"
        " (60, 4, 12, '2026-11-03', '12:00', 'a12', 200),"
        " (61, 3, 1, '2026-11-02', '12:00', 'a1', 100)"));
    TBearingRangeOptions options;
    // With AfterId 7 only ids above 7 are read, so added holds ids 60 and 61 and nothing else.
    options.AfterId = *first->MaxId();
    const auto added = ReadBearingRange(FCnn, First, Last, options);
    const auto full = ReadBearingRange(FCnn, First, Last);
    // The fixtures are reloaded before any ASSERT can return from the test, so the inserted rows
    // never reach the tests that follow.
    server.ReloadFixtures();
    ASSERT_TRUE(added);
    ASSERT_TRUE(full);
    EXPECT_EQ(added->Count(), 2u);
    EXPECT_TRUE(Idle());

    // The joined set must carry Delta too, so its station table grows to match the full read's.
    const auto joined = JoinBearingSets(*first, *added);
    ASSERT_EQ(joined->Count(), full->Count());
    EXPECT_EQ(joined->Stations().size(), full->Stations().size());
    // Each bearing is described by names and texts rather than table indices. The joined and full
    // sets may number their stations and frequencies differently.
    std::map<qint32, std::tuple<qint32, QString, int, qint64, QString>> want, got;
    const auto describe = [](const TBearingSet& set, auto& out) {
        for (size_t i = 0; i < set.Count(); ++i)
            out[set.Id(i)] = {set.Command(i), set.Stations()[set.Station(i)].Name, set.Degrees(i),
                              set.Time(i), set.Frequencies()[set.Frequency(i)]};
    };
    describe(*full, want);
    describe(*joined, got);
    EXPECT_EQ(got, want);
    // The join's greatest id is the added read's 61, so a further incremental read would start
    // after it.
    EXPECT_EQ(joined->MaxId(), std::optional<qint32>(61));
    EXPECT_NE(joined->Generation(), first->Generation());
}

// A range above the limit is refused with its count, before a single bearing is read,
// and the connection is left as it was.
TEST_F(BearingRangeReader, RefusesATooLargeRangeBeforeReading) {
    TBearingRangeOptions options;
    // The range holds 7 bearings, one more than this limit.
    options.MaxBearings = 6;
    bool progressed = false;
    // The assignment yields true, so any call would let the read go on. The flag only records that
    // a call happened, and a refusal must come before the first one.
    options.Progress = [&](qint64, qint64) { return progressed = true; };
    try {
        ReadBearingRange(FCnn, First, Last, options);
        FAIL() << "the range was not refused";
    } catch (const EDatabaseError& e) {
        FAIL() << "refused as a database error: " << e.what();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("The chosen days hold 7 bearings, more than the 6 "
                                 "this workstation loads at once. Choose fewer days."));
    }
    EXPECT_FALSE(progressed);
    EXPECT_TRUE(Idle());
    // A limit equal to the count is accepted: the refusal is only for more than the limit.
    options.MaxBearings = 7;
    EXPECT_EQ(ReadBearingRange(FCnn, First, Last, options)->Count(), 7u);
    // An invalid start date is refused as a conversion error.
    EXPECT_THROW(ReadBearingRange(FCnn, QDate(), Last), EConvertError);
}

// The operator may stop a long read: nothing is returned and no transaction is left open.
TEST_F(BearingRangeReader, ProgressCanStopTheRead) {
    TBearingRangeOptions options;
    // With two rows per chunk, progress is reported after each chunk as read so far out of 7. The
    // callback returns false on its second call, at 4 of 7, so the read stops there and returns
    // null.
    options.ChunkRows = 2;
    std::vector<std::pair<qint64, qint64>> calls;
    options.Progress = [&](qint64 read, qint64 total) {
        calls.emplace_back(read, total);
        return calls.size() < 2;
    };
    EXPECT_EQ(ReadBearingRange(FCnn, First, Last, options), nullptr);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{2, 7}, {4, 7}}));
    // The same connection still reads the whole range after the stop.
    EXPECT_EQ(ReadBearingRange(FCnn, First, Last)->Count(), 7u);
}

// Stations off the globe, a workstation without a station and bearings out of range, as a
// site's database without the demo's checks may hold them: skipped and counted by reason.
TEST_F(BearingRangeReader, HostileRowsAreSkippedAndCounted) {
    auto& server = TPgTestServer::Instance();
    // The checks are dropped so that hostile rows can be stored. Rows 50–52 come from stations at
    // a NaN latitude, latitude 95 and an infinite longitude. Rows 53–54 have bearings of 400 and
    // −5. Row 55 is counted as having no station. The seven fixture bearings are still read.
    server.ExecAsSuperuser(QStringLiteral(
        "ALTER TABLE lodvar.units DROP CONSTRAINT units_x_coord_check;"
        "ALTER TABLE lodvar.units DROP CONSTRAINT units_y_coord_check;"
        "ALTER TABLE lodvar.lodset DROP CONSTRAINT lodset_lodvar_check;"
        "INSERT INTO lodvar.units (id, name, x_coord, y_coord) VALUES"
        " (9, 'NaN', 'NaN', 30), (10, 'Pole', 95, 30), (11, 'Inf', 50, '-Infinity');"
        "INSERT INTO lodvar.arms (id, name, id_unit) VALUES (9, 'a9', 9), (10, 'a10', 10),"
        " (11, 'a11', 11);"
        "INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar) VALUES"
        " (50, 1, 9, '2026-11-01', '08:05', 'a9', 10),"
        " (51, 1, 10, '2026-11-01', '08:05', 'a10', 10),"
        " (52, 1, 11, '2026-11-01', '08:05', 'a11', 10),"
        " (53, 1, 1, '2026-11-01', '08:05', 'x', 400),"
        " (54, 1, 1, '2026-11-01', '08:05', 'x', -5),"
        " (55, 1, 4, '2026-11-01', '08:05', 'x', 10);"));
    const auto set = ReadBearingRange(FCnn, First, Last);
    server.ReloadFixtures();
    // The constraints are put back with their bounds, so later tests see the checked schema.
    // x_coord is latitude in −90..90, y_coord is longitude in −180..180, and lodvar is degrees in
    // 0..359.
    server.ExecAsSuperuser(
        QStringLiteral("ALTER TABLE lodvar.units ADD CONSTRAINT units_x_coord_check"
                       " CHECK (x_coord BETWEEN -90 AND 90);"
                       "ALTER TABLE lodvar.units ADD CONSTRAINT units_y_coord_check"
                       " CHECK (y_coord BETWEEN -180 AND 180);"
                       "ALTER TABLE lodvar.lodset ADD CONSTRAINT lodset_lodvar_check"
                       " CHECK (lodvar BETWEEN 0 AND 359);"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Count(), 7u);
    EXPECT_EQ(set->Skipped().BadStation, 3);
    EXPECT_EQ(set->Skipped().BadBearing, 2);
    EXPECT_EQ(set->Skipped().NoStation, 1);
    EXPECT_EQ(set->Skipped().Malformed, 0);
}

// The intersections computed from the range's bearings are the server's, command by
// command: the same pairs of bearings at the same points.
TEST_F(BearingRangeReader, IntersectionsAreTheServersOwn) {
    const auto set = ReadBearingRange(FCnn, First, Last);
    // The cap of 1000 is far above the range's intersections, so none are cut off.
    const TIntersectionSet fixes(set, 1000);
    std::map<std::pair<qint32, qint32>, std::pair<double, double>> ours;
    for (size_t k = 0; k < fixes.Count(); ++k)
        ours[{set->Id(fixes.First(k)), set->Id(fixes.Second(k))}] = {
            LatitudeOfWorldY(fixes.World(k).Y), LongitudeOfWorldX(fixes.World(k).X)};

    std::map<std::pair<qint32, qint32>, std::pair<double, double>> theirs;
    // The server's function is asked command by command. Its i_x is compared with our latitude and
    // i_y with our longitude.
    for (const int command : {1, 2, 3, 4}) {
        const TPgResult r = FCnn.Execute(
            "SELECT _lodvar1_id, _lodvar2_id, i_x, i_y FROM lodvar.tbl_fn_get_intersections($1)",
            {QByteArray::number(command)});
        for (int row = 0; row < PQntuples(r.get()); ++row)
            theirs[{std::atoi(PQgetvalue(r.get(), row, 0)),
                    std::atoi(PQgetvalue(r.get(), row, 1))}] = {
                std::atof(PQgetvalue(r.get(), row, 2)), std::atof(PQgetvalue(r.get(), row, 3))};
    }
    // The server finds four intersections over the four commands; ours must be the same pairs of
    // ids.
    ASSERT_EQ(theirs.size(), 4u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (const auto& [pair, at] : theirs) {
        ASSERT_TRUE(ours.count(pair)) << pair.first << "," << pair.second;
        EXPECT_NEAR(ours[pair].first, at.first, 1e-9);
        EXPECT_NEAR(ours[pair].second, at.second, 1e-9);
    }
}

// The crossing of two bearings agrees with the server's function over many pairs,
// crossings and misses alike.
TEST_F(BearingRangeReader, BearingIntersectionIsTheServerRule) {
    // A fixed linear congruential generator makes the 200 cases the same on every run. next gives
    // a value in [0, span) in steps of span/100000.
    unsigned seed = 7;
    const auto next = [&seed](double span) {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 100000) / 100000 * span;
    };
    int crossings = 0, misses = 0;
    for (int k = 0; k < 200; ++k) {
        // Both stations fall within latitudes 45–55 and longitudes 24–44.
        const TCoordinate a{45 + next(10), 24 + next(20)};
        const TCoordinate b{45 + next(10), 24 + next(20)};
        const int ba = int(next(360)), bb = int(next(360));
        const std::optional<TCoordinate> ours = BearingIntersection(a, ba, b, bb);
        // Coordinates are written with 17 significant digits, so the doubles reach SQL without
        // rounding that could exceed the 1e-9 tolerance.
        const QByteArray sql = QStringLiteral("SELECT lat, lon FROM lodvar.fn_bearing_intersection("
                                              "%1, %2, %3, %4, %5, %6)")
                                   .arg(a.Latitude, 0, 'g', 17)
                                   .arg(a.Longitude, 0, 'g', 17)
                                   .arg(ba)
                                   .arg(b.Latitude, 0, 'g', 17)
                                   .arg(b.Longitude, 0, 'g', 17)
                                   .arg(bb)
                                   .toLatin1();
        const TPgResult r = FCnn.Execute(sql, {});
        // The server returns one row for a crossing and none for a miss, and our result must agree
        // case by case.
        ASSERT_EQ(PQntuples(r.get()) == 1, ours.has_value()) << k;
        if (!ours) {
            ++misses;
            continue;
        }
        ++crossings;
        EXPECT_NEAR(ours->Latitude, std::atof(PQgetvalue(r.get(), 0, 0)), 1e-9) << k;
        EXPECT_NEAR(ours->Longitude, std::atof(PQgetvalue(r.get(), 0, 1)), 1e-9) << k;
    }
    // Both outcomes must occur more than 20 times, so the comparison covers crossings and misses
    // alike.
    EXPECT_GT(crossings, 20);
    EXPECT_GT(misses, 20);
}

} // namespace
