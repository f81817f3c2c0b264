// The schema's functions against plain reference statements on a generated network of a
// few thousand commands: whatever shape the functions take for speed, the client sees the
// same rows, values and order as from the straightforward statements below (the functions
// as they were first written), for every date range, open ends and query mode, and the
// same fixes to the last bit. The commands of a list of ids are those the commands
// function gives for the same range and mode, kept to those ids. The fixes and bearings
// of hand-made commands that pair bearings in every way that matters (CommandFixes) are
// those of the reference too.
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"
#include "tools/ScaleLoad.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Name of the database this suite builds; MakeDatabase drops any database of this name first, so
// each run starts from the schema alone.
const QString Database = QStringLiteral("lodvar_functions");
// With Days = 12 the generated history runs from 19 June to this day, 30 June; the id lists and
// ranges below pick days inside and at the edges of that span.
const QDate LastDay(2026, 6, 30);

// The crossing of two bearings as first written, step by step in PL/pgSQL.
const QString ReferenceBearingIntersection = QStringLiteral(R"(
CREATE SCHEMA reference;
CREATE FUNCTION reference.fn_bearing_intersection(
    p_lat1 double precision, p_lon1 double precision, p_bearing1 double precision,
    p_lat2 double precision, p_lon2 double precision, p_bearing2 double precision,
    OUT lat double precision, OUT lon double precision)
RETURNS SETOF record
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    p1 double precision[] := ARRAY[cosd(p_lat1) * cosd(p_lon1), cosd(p_lat1) * sind(p_lon1), sind(p_lat1)];
    p2 double precision[] := ARRAY[cosd(p_lat2) * cosd(p_lon2), cosd(p_lat2) * sind(p_lon2), sind(p_lat2)];
    e1 double precision[] := ARRAY[-sind(p_lon1), cosd(p_lon1), 0];
    n1 double precision[] := ARRAY[-sind(p_lat1) * cosd(p_lon1), -sind(p_lat1) * sind(p_lon1), cosd(p_lat1)];
    e2 double precision[] := ARRAY[-sind(p_lon2), cosd(p_lon2), 0];
    n2 double precision[] := ARRAY[-sind(p_lat2) * cosd(p_lon2), -sind(p_lat2) * sind(p_lon2), cosd(p_lat2)];
    d1 double precision[];
    d2 double precision[];
    c1 double precision[];
    c2 double precision[];
    i  double precision[];
    len double precision;
    ahead1 double precision;
    ahead2 double precision;
BEGIN
    d1 := ARRAY[n1[1] * cosd(p_bearing1) + e1[1] * sind(p_bearing1),
                n1[2] * cosd(p_bearing1) + e1[2] * sind(p_bearing1),
                n1[3] * cosd(p_bearing1) + e1[3] * sind(p_bearing1)];
    d2 := ARRAY[n2[1] * cosd(p_bearing2) + e2[1] * sind(p_bearing2),
                n2[2] * cosd(p_bearing2) + e2[2] * sind(p_bearing2),
                n2[3] * cosd(p_bearing2) + e2[3] * sind(p_bearing2)];
    c1 := ARRAY[p1[2] * d1[3] - p1[3] * d1[2], p1[3] * d1[1] - p1[1] * d1[3], p1[1] * d1[2] - p1[2] * d1[1]];
    c2 := ARRAY[p2[2] * d2[3] - p2[3] * d2[2], p2[3] * d2[1] - p2[1] * d2[3], p2[1] * d2[2] - p2[2] * d2[1]];
    i := ARRAY[c1[2] * c2[3] - c1[3] * c2[2], c1[3] * c2[1] - c1[1] * c2[3], c1[1] * c2[2] - c1[2] * c2[1]];
    len := sqrt(i[1] ^ 2 + i[2] ^ 2 + i[3] ^ 2);
    IF len < 1e-12 THEN
        RETURN;
    END IF;
    ahead1 := d1[1] * i[1] + d1[2] * i[2] + d1[3] * i[3];
    ahead2 := d2[1] * i[1] + d2[2] * i[2] + d2[3] * i[3];
    IF ahead1 < 0 AND ahead2 < 0 THEN
        i := ARRAY[-i[1], -i[2], -i[3]];
    ELSIF NOT (ahead1 > 0 AND ahead2 > 0) THEN
        RETURN;
    END IF;
    IF p1[1] * i[1] + p1[2] * i[2] + p1[3] * i[3] <= 0
       OR p2[1] * i[1] + p2[2] * i[2] + p2[3] * i[3] <= 0 THEN
        RETURN;
    END IF;
    lat := degrees(atan2(i[3], sqrt(i[1] ^ 2 + i[2] ^ 2)));
    lon := degrees(atan2(i[2], i[1]));
    RETURN NEXT;
END;
$$;
GRANT USAGE ON SCHEMA reference TO lodvar_reader;
GRANT EXECUTE ON FUNCTION reference.fn_bearing_intersection TO lodvar_reader;
)");

// Rows of commands, intersections, bearings and stations as the first version of the functions
// computed them: the bearing count of every command of the history, then the filters.
const QStringList ReferenceCommands = {
    QStringLiteral("SELECT coalesce(n.cnt, 0) AS _lodvar_cnt, c.id AS _id, c.id_arm AS _id_arm,"),
    QStringLiteral("       c.date AS _date, c.time AS _time, c.day_num AS _day_num,"),
    QStringLiteral("       a.name AS _arm_name, c.frequency AS _frequency, c.note AS _note,"),
    QStringLiteral("       c.address AS _address, c.command_uuid AS _command_uuid,"),
    QStringLiteral("       c.create_date AS _create_date"),
    QStringLiteral("  FROM lodvar.comset c"),
    QStringLiteral("  JOIN lodvar.arms a ON a.id = c.id_arm"),
    QStringLiteral("  LEFT JOIN (SELECT l.id_comset, count(*) AS cnt FROM lodvar.lodset l"),
    QStringLiteral("              GROUP BY l.id_comset) n ON n.id_comset = c.id"),
    QStringLiteral(
        " WHERE (:DateBegin::timestamp IS NULL OR c.date >= :DateBegin::timestamp::date)"),
    QStringLiteral("   AND (:DateEnd::timestamp IS NULL OR c.date <= :DateEnd::timestamp::date)"),
    QStringLiteral("   AND (:CommandsQueryMode::integer IS NULL OR :CommandsQueryMode = 1"),
    QStringLiteral("        OR (:CommandsQueryMode = 2 AND n.cnt > 0)"),
    QStringLiteral("        OR (:CommandsQueryMode = 3 AND n.cnt IS NULL))"),
    QStringLiteral(" ORDER BY c.date DESC, c.time DESC, c.id DESC")};

// Pairs each bearing of the command with every bearing of higher id (l2.id > l1.id), so each
// unordered pair appears once with the lower id as bearing 1. Inner joins to arms and units drop
// workstations without a station, and u2.id <> u1.id drops pairs from one station. The lateral
// call yields no row when the bearings do not cross, so only real crossings remain. The uuid is
// the md5 of both bearing uuids in that lower-id-first order, and rows come sorted by the two ids.
const QStringList ReferenceIntersections = {
    QStringLiteral("SELECT md5(l1.lodvar_uuid::text || l2.lodvar_uuid::text)::uuid AS "
                   "_intersection_uuid,"),
    QStringLiteral("       f.lat AS i_x, f.lon AS i_y, u1.unit_uuid AS _unit1_uuid,"),
    QStringLiteral("       u2.unit_uuid AS _unit2_uuid, l1.lodvar_uuid AS _lodvar1_uuid,"),
    QStringLiteral("       l1.id AS _lodvar1_id, l1.lodvar AS _lodvar1,"),
    QStringLiteral("       l2.lodvar_uuid AS _lodvar2_uuid, l2.id AS _lodvar2_id,"),
    QStringLiteral("       l2.lodvar AS _lodvar2, c.command_uuid AS _command_uuid,"),
    QStringLiteral("       c.id AS _command_id, a1.arm_uuid AS _arm1_uuid, a1.id AS _arm1_id,"),
    QStringLiteral("       a2.arm_uuid AS _arm2_uuid, a2.id AS _arm2_id,"),
    QStringLiteral("       l1.arm_name AS _arm1_name, l2.arm_name AS _arm2_name,"),
    QStringLiteral("       l1.note AS _lodvar1_note, l2.note AS _lodvar2_note,"),
    QStringLiteral("       greatest(l1.create_date, l2.create_date) AS _create_date,"),
    QStringLiteral("       to_char(f.lat, 'FM990.000000') || ', ' || to_char(f.lon, "
                   "'FM9990.000000') AS _coords,"),
    QStringLiteral("       u1.x_coord AS _u1_x, u1.y_coord AS _u1_y, u2.x_coord AS _u2_x,"),
    QStringLiteral("       u2.y_coord AS _u2_y, u1.name AS _unit1_name, u2.name AS _unit2_name"),
    QStringLiteral("  FROM lodvar.comset c"),
    QStringLiteral("  JOIN lodvar.lodset l1 ON l1.id_comset = c.id"),
    QStringLiteral("  JOIN lodvar.arms a1 ON a1.id = l1.id_arm"),
    QStringLiteral("  JOIN lodvar.units u1 ON u1.id = a1.id_unit"),
    QStringLiteral("  JOIN lodvar.lodset l2 ON l2.id_comset = c.id AND l2.id > l1.id"),
    QStringLiteral("  JOIN lodvar.arms a2 ON a2.id = l2.id_arm"),
    QStringLiteral("  JOIN lodvar.units u2 ON u2.id = a2.id_unit AND u2.id <> u1.id"),
    QStringLiteral(" CROSS JOIN LATERAL reference.fn_bearing_intersection("),
    QStringLiteral(
        "       u1.x_coord, u1.y_coord, l1.lodvar, u2.x_coord, u2.y_coord, l2.lodvar) f"),
    QStringLiteral(" WHERE c.id = :command_id"),
    QStringLiteral(" ORDER BY l1.id, l2.id")};

// Built on the reference intersections, so that it does not rest on the function under test.
QStringList ReferenceLodvarsByCommand() {
    // Wraps the reference pairs as a CTE and counts, for each bearing of the command, the
    // crossings where it is bearing 1 and where it is bearing 2. The units join is LEFT, so a
    // bearing from a workstation without a station still appears, with NULL coordinates and zero
    // counts. Both parts read the same :command_id, so OpenForCommand sets one parameter for the
    // whole statement.
    return QStringList{QStringLiteral("WITH fixes AS (")} + ReferenceIntersections +
           QStringList{
               QStringLiteral(")"),
               QStringLiteral("SELECT l.id, l.id_comset, l.date, l.time, l.arm_name, l.lodvar,"),
               QStringLiteral("       l.note, l.lodvar_uuid, l.interseption_uuid, l.create_date,"),
               QStringLiteral("       (SELECT count(*) FROM fixes WHERE fixes._lodvar1_id = l.id)"),
               QStringLiteral("           AS intersections_cnt1,"),
               QStringLiteral("       (SELECT count(*) FROM fixes WHERE fixes._lodvar2_id = l.id)"),
               QStringLiteral("           AS intersections_cnt2,"),
               QStringLiteral("       u.x_coord AS unit_x_coord, u.y_coord AS unit_y_coord"),
               QStringLiteral("  FROM lodvar.lodset l"),
               QStringLiteral("  JOIN lodvar.arms a ON a.id = l.id_arm"),
               QStringLiteral("  LEFT JOIN lodvar.units u ON u.id = a.id_unit"),
               QStringLiteral(" WHERE l.id_comset = :command_id"),
               QStringLiteral(" ORDER BY l.time, l.id")};
}

// Every station, ordered by name and then by id so that equal names still have one fixed order to
// compare.
const QStringList ReferenceUnits = {
    QStringLiteral("SELECT u.unit_uuid AS _unit_uuid, u.name AS _unit_name,"),
    QStringLiteral("       u.description AS _unit_description, u.x_coord AS _x, u.y_coord AS _y"),
    QStringLiteral("  FROM lodvar.units u ORDER BY u.name, u.id")};

// Ids that do not follow the dates, as a network's history may hold (commands entered
// late, or renumbered): a few commands of 27 and of 23 June moved to 25 June, among ids of
// other days, and a command on 23 June with an id far above every other, with bearings.
const QString IdsOutOfDateOrder = QStringLiteral(R"(
UPDATE lodvar.comset SET date = '2026-06-25'
 WHERE id IN (SELECT id FROM lodvar.comset WHERE date = '2026-06-27' ORDER BY id LIMIT 10)
    OR id IN (SELECT id FROM lodvar.comset WHERE date = '2026-06-23' ORDER BY id DESC LIMIT 10);
INSERT INTO lodvar.comset (id, id_arm, date, time, day_num, frequency, note, address,
                           create_date)
SELECT 9000000, id_arm, '2026-06-23', '12:00:30', day_num, frequency, note, address,
       create_date
  FROM lodvar.comset ORDER BY id LIMIT 1;
INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar, note,
                           interseption_uuid, create_date)
SELECT (SELECT max(id) FROM lodvar.lodset) + row_number() OVER (ORDER BY l.id), 9000000,
       l.id_arm, '2026-06-23', l.time, l.arm_name, l.lodvar, l.note, l.interseption_uuid,
       l.create_date
  FROM lodvar.lodset l ORDER BY l.id LIMIT 3;
ANALYZE lodvar.comset, lodvar.lodset;
)");

// The commands function for the given range and mode, kept to the commands of :Ids.
const QStringList CommandsFunctionOfIds = {
    QStringLiteral("SELECT * FROM lodvar.tbl_fn_get_commands(p_DateBegin => :DateBegin,"),
    QStringLiteral("    p_DateEnd => :DateEnd, p_CommandsQueryMode => :CommandsQueryMode)"),
    QStringLiteral(" WHERE _id = ANY (:Ids::integer[])")};

// Passes the ids as an array literal cast to integer[], with the same named range and mode
// parameters as the commands function, so SetRange and the Ids binding work the same on this query
// and on CommandsFunctionOfIds.
const QStringList CommandsById = {
    QStringLiteral("SELECT * FROM lodvar.tbl_fn_get_commands_by_id(:Ids::integer[],"),
    QStringLiteral("    p_DateBegin => :DateBegin, p_DateEnd => :DateEnd,"),
    QStringLiteral("    p_CommandsQueryMode => :CommandsQueryMode)")};

// What a live network does to commands already shown: a new command, a new bearing of an
// old one, the last bearing of another deleted.
const QString LiveChangesOfCommands = QStringLiteral(R"(
INSERT INTO lodvar.comset (id, id_arm, date, time, day_num)
SELECT max(id) + 1, min(id_arm), '2026-06-24', '23:59', 999 FROM lodvar.comset;
INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar)
SELECT (SELECT max(id) + 1 FROM lodvar.lodset), c.id, l.id_arm, c.date, c.time, l.arm_name, 123
  FROM (SELECT id, date, time FROM lodvar.comset WHERE date = '2026-06-22' ORDER BY id LIMIT 1) c,
       (SELECT id_arm, arm_name FROM lodvar.lodset ORDER BY id LIMIT 1) l;
DELETE FROM lodvar.lodset WHERE id_comset = (
    SELECT c.id FROM lodvar.comset c JOIN lodvar.lodset l ON l.id_comset = c.id
     WHERE c.date = '2026-06-23' GROUP BY c.id HAVING count(*) = 1 ORDER BY c.id LIMIT 1);
ANALYZE lodvar.comset, lodvar.lodset;
)");

// The open query holds the reference's rows: the same count, and in each row the same text
// (or NULL) in every column the query declares.
void ExpectSameRowsAs(const TDbQuery& AActual, const TDbQuery& AReference,
                      const std::string& AContext) {
    // The count is compared first. ASSERT leaves this helper on a mismatch, so the row loops below
    // never read past the reference's rows.
    ASSERT_EQ(AActual.RecordCount(), AReference.RecordCount()) << AContext;
    // Only columns the actual query declares are checked, each found in the reference by name, so
    // the two may order their columns differently and the reference may carry extra ones.
    for (int f = 0; f < AActual.FieldCount(); ++f) {
        const TDbField& field = AActual.Fields(f);
        const TDbField* expected = AReference.FindField(field.FieldName());
        // A column missing from the reference stops the comparison, because there is nothing to
        // index into.
        ASSERT_NE(expected, nullptr) << field.FieldName().toStdString();
        for (int row = 0; row < AActual.RecordCount(); ++row) {
            // Nullness is compared on its own before the value, so a NULL on one side and a value
            // on the other is reported as that difference.
            ASSERT_EQ(AActual.IsNull(row, f), AReference.IsNull(row, expected->Index()))
                << AContext << ", row " << row << ", " << field.FieldName().toStdString();
            ASSERT_EQ(AActual.Value(row, f), AReference.Value(row, expected->Index()))
                << AContext << ", row " << row << ", " << field.FieldName().toStdString();
        }
    }
}

// A new database of the schema with the reference crossing beside it.
void MakeDatabase(const QString& AName) {
    // The drop and create run against the postgres maintenance database, because a database cannot
    // be dropped or created from a session connected to it. The name goes into the statement
    // unquoted, so it must be a plain identifier.
    const TPgTestServer& server = TPgTestServer::Instance();
    server.ExecAsSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(AName),
                           QStringLiteral("postgres"));
    server.ExecAsSuperuser(QStringLiteral("CREATE DATABASE %1").arg(AName),
                           QStringLiteral("postgres"));
    // The schema is loaded before the reference function. That function's GRANT names the role
    // lodvar_reader, which must exist by the time it runs.
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("schema.sql")), AName);
    server.ExecAsSuperuser(ReferenceBearingIntersection, AName);
}

// Opens the query for one command.
void OpenForCommand(TDbQuery& AQuery, int ACommandId) {
    // Closing first makes the new id take effect on the next Open, whether the query was open or
    // not. The same helper serves the queries under test and the reference.
    AQuery.Close();
    AQuery.ParamByName(QStringLiteral("command_id")).AsInteger(ACommandId);
    AQuery.Open();
}

// One database is built per suite and shared by its tests, so data that one test changes
// (LiveChangesOfCommands) stays changed for the tests that run after it. Each test gets a fresh
// data module and reference query in SetUp.
class SchemaFunctions : public testing::Test {
protected:
    // A network of twelve days: about 3 000 commands and 7 800 bearings.
    static void SetUpTestSuite() {
        // 12 days of 250 commands give 3 000 commands. The fixed seed makes every run generate the
        // same network, so counts such as the 48 stations stay the same between runs.
        MakeDatabase(Database);
        const TPgTestServer& server = TPgTestServer::Instance();
        TScaleOptions options;
        options.Days = 12;
        options.LastDay = LastDay;
        options.CommandsPerDay = 250;
        options.Seed = 21;
        // The bulk load goes through its own superuser libpq connection. The ASSERT ends
        // SetUpTestSuite early if that connection fails, before anything is copied.
        const TPgConn conn(PQconnectdb(server.SuperuserConnInfo(Database).constData()));
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        TPgCopySink sink(conn.get());
        LoadScaleNetwork(TScaleNetwork(options), sink);
        // The ids are shuffled against the dates only after the load, so the generated ids first
        // follow the dates and this step then breaks that order.
        server.ExecAsSuperuser(IdsOutOfDateOrder, Database);
    }

    // The reference query shares the data module's connection, so both see the same database and
    // the same transaction state.
    void SetUp() override {
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        FDm.cnn->SetDatabase(Database);
        FReference.SetConnection(FDm.cnn);
    }

    // Runs a statement as superuser on the suite's database and returns its single value as text.
    // The callers build their id lists and counts with it.
    QString Value(const QString& ASql) {
        return TPgTestServer::Instance().QueryValueAsSuperuser(ASql, Database);
    }

    // FReference must already be open with the reference rows for the same parameters.
    void ExpectSameRows(const TDbQuery& AActual, const std::string& AContext) {
        ExpectSameRowsAs(AActual, FReference, AContext);
    }

    TDMQueries FDm;
    TDbQuery FReference;
};

// An empty bound is bound as NULL, which the statements read as a range open at that end.
struct TRangeCase {
    const char* Name;
    std::optional<QDateTime> Begin;
    std::optional<QDateTime> End;
};

// A moment in June 2026, at midnight unless an hour or minute is given.
QDateTime At(int ADay, int AHour = 0, int AMinute = 0) {
    return QDateTime(QDate(2026, 6, ADay), QTime(AHour, AMinute));
}

// Closes the query and binds the parameters, but does not open it. An empty value is cleared to
// NULL. For the mode, the reference then takes every command, as mode 1 does; mode 2 takes only
// commands with a bearing count above zero, and mode 3 only those with no bearing row at all (a
// NULL count from the LEFT JOIN).
void SetRange(TDbQuery& AQuery, const TRangeCase& ARange, std::optional<int> AMode) {
    AQuery.Close();
    const auto set = [&](const char* AName, const std::optional<QDateTime>& AValue) {
        TDbParam& param = AQuery.ParamByName(QString::fromLatin1(AName));
        if (AValue)
            param.AsDateTime(*AValue);
        else
            param.Clear();
    };
    set("DateBegin", ARange.Begin);
    set("DateEnd", ARange.End);
    TDbParam& mode = AQuery.ParamByName(QStringLiteral("CommandsQueryMode"));
    if (AMode)
        mode.AsInteger(*AMode);
    else
        mode.Clear();
}

TEST_F(SchemaFunctions, CommandsOfEveryRangeAndModeAreThoseOfTheReference) {
    // Dates are compared after a cast to date, so At(22, 15, 30) to At(24, 8, 15) covers all of 22
    // to 24 June, as the first case does. "End before begin" and the range in 2020 select no
    // command.
    const TRangeCase ranges[] = {
        {"three days, one id far above the others", At(22), At(24)},
        {"times of day do not count", At(22, 15, 30), At(24, 8, 15)},
        {"one day, ids of other days among its own", At(25), At(25)},
        {"open start", std::nullopt, At(21)},
        {"open end", At(28), std::nullopt},
        {"whole history", std::nullopt, std::nullopt},
        {"end before begin", At(26), At(24)},
        {"before the history", QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
         QDateTime(QDate(2020, 1, 31), QTime(0, 0))},
    };
    // Set once. SetRange closes the reference on every pass, so each Open uses the new range and
    // mode.
    FReference.SetSQL(ReferenceCommands);
    TDbQuery& commands = *FDm.qCommands;
    int shown = 0;
    // 8 ranges times 4 modes give 32 comparisons against the reference.
    for (const TRangeCase& range : ranges)
        for (const std::optional<int> mode : {std::optional<int>(), std::optional<int>(1),
                                              std::optional<int>(2), std::optional<int>(3)}) {
            const std::string context =
                std::string(range.Name) + ", mode " + (mode ? std::to_string(*mode) : "NULL");
            SetRange(commands, range, mode);
            SetRange(FReference, range, mode);
            commands.Open();
            FReference.Open();
            ExpectSameRows(commands, context);
            // The whole history alone shows every command under mode NULL, again under mode 1, and
            // once more split between modes 2 and 3, which is three times the table's count. The
            // other non-empty ranges push the sum above that.
            shown += commands.RecordCount();
        }
    // The ranges are not all empty: the comparison covered real rows of every kind.
    EXPECT_GT(shown, 3 * Value(QStringLiteral("SELECT count(*) FROM lodvar.comset")).toInt());
}

// Each unknown mode must fail on Open, for both the commands query and the by-id query, and the
// message must name the mode.
TEST_F(SchemaFunctions, UnknownModeIsAnErrorAlsoWhenNoCommandQualifies) {
    struct TCase {
        int Mode;
        TRangeCase Range;
    };
    const TCase cases[] = {
        {7, {"with commands", At(22), At(24)}},
        {0, {"with commands", At(22), At(24)}},
        {-1, {"without commands", At(26), At(24)}},
        {4, {"without commands", QDateTime(QDate(2020, 1, 1), QTime(0, 0)), std::nullopt}},
    };
    // A query of its own on the same connection, bound once to every command id as an array
    // literal, so the id filter never removes the commands the range would show.
    TDbQuery byId;
    byId.SetConnection(FDm.cnn);
    byId.SetSQL(CommandsById);
    byId.ParamByName(QStringLiteral("Ids"))
        .AsString(Value(QStringLiteral("SELECT array_agg(id)::text FROM lodvar.comset")));
    for (TDbQuery* query : {FDm.qCommands, &byId})
        for (const TCase& c : cases) {
            SetRange(*query, c.Range, c.Mode);
            // Reaching the next line means Open returned without an error, so the mode was
            // accepted.
            try {
                query->Open();
                ADD_FAILURE() << "mode " << c.Mode << " accepted, " << c.Range.Name;
            } catch (const EDatabaseError& e) {
                // The expected text is built with the case's own mode, so 7, 0, -1 and 4 each must
                // appear in their own message.
                EXPECT_TRUE(e.Message().contains(
                    QStringLiteral("Unknown commands query mode %1: expected 1, 2 or 3")
                        .arg(c.Mode)))
                    << e.what();
            }
            // A failed Open must leave the query inactive, so the next case can bind and open it
            // again.
            EXPECT_FALSE(query->Active());
        }
}

TEST_F(SchemaFunctions, CommandsByIdAreThoseOfTheCommandsFunctionForTheSameIds) {
    // Adds a command on 24 June at 23:59 with no bearings, gives the first command of 22 June a
    // bearing of 123, and deletes the only bearing of the lowest-id 23 June command that has
    // exactly one. Each change alters a command's bearing count and so its mode 2 and 3
    // membership.
    TPgTestServer::Instance().ExecAsSuperuser(LiveChangesOfCommands, Database);
    struct TIdsCase {
        const char* Name;
        const char* Sql; // gives the ids as an array literal
    };
    // Each statement returns its ids as the text of an array literal. The NULL case sends a NULL
    // element, an id that matches no command, 9000000 (the late command of 23 June) twice, an id
    // above every command, and the lowest id. Since the reference keeps rows with _id = ANY(...),
    // the by-id function must show 9000000 once and let the NULL element match no row.
    const TIdsCase idCases[] = {
        {"a new command without bearings",
         "SELECT ARRAY[max(id)]::text FROM lodvar.comset WHERE time = '23:59'"},
        {"an old command with a new bearing",
         "SELECT array_agg(id_comset)::text FROM lodvar.lodset WHERE lodvar = 123"},
        {"a command that lost its last bearing",
         "SELECT array_agg(c.id)::text FROM lodvar.comset c WHERE c.date = '2026-06-23' AND NOT "
         "EXISTS (SELECT FROM lodvar.lodset l WHERE l.id_comset = c.id)"},
        {"ids not following the dates",
         "SELECT (array_agg(id ORDER BY id DESC))::text FROM (SELECT id FROM lodvar.comset "
         "WHERE date = '2026-06-25' ORDER BY id LIMIT 12) m"},
        {"commands on days out of most ranges",
         "SELECT array_agg(id)::text FROM (SELECT id FROM lodvar.comset WHERE date IN "
         "('2026-06-19', '2026-06-30') ORDER BY id DESC LIMIT 6) o"},
        {"NULL, a repeated id and ids of no command",
         "SELECT ARRAY[NULL, -5, 9000000, 9000000, 2000000000, (SELECT min(id) FROM "
         "lodvar.comset)]::text"},
        {"no ids", "SELECT '{}'"},
    };
    // 5 ranges times 4 modes give 20 comparisons for each id list.
    const TRangeCase ranges[] = {
        {"three days", At(22), At(24)},
        {"one day, ids of other days among its own", At(25), At(25)},
        {"open start", std::nullopt, At(21)},
        {"open end", At(28), std::nullopt},
        {"whole history", std::nullopt, std::nullopt},
    };
    TDbQuery byId;
    byId.SetConnection(FDm.cnn);
    byId.SetSQL(CommandsById);
    // Here the reference is the commands function itself, kept to the ids, so the by-id function
    // must agree with it on rows, values and order.
    FReference.SetSQL(CommandsFunctionOfIds);
    for (const TIdsCase& ids : idCases) {
        // Fetched once for each list, after the live changes, so the ids name the changed
        // commands.
        const QString array = Value(QString::fromUtf8(ids.Sql));
        int shown = 0;
        for (const TRangeCase& range : ranges)
            for (const std::optional<int> mode : {std::optional<int>(), std::optional<int>(1),
                                                  std::optional<int>(2), std::optional<int>(3)}) {
                const std::string context = std::string(ids.Name) + ", " + range.Name + ", mode " +
                                            (mode ? std::to_string(*mode) : "NULL");
                // Both queries get the same range, mode and ids before opening, so any difference
                // comes from the functions alone.
                for (TDbQuery* q : {&byId, &FReference}) {
                    SetRange(*q, range, mode);
                    q->ParamByName(QStringLiteral("Ids")).AsString(array);
                    q->Open();
                }
                ExpectSameRows(byId, context);
                // The whole history under mode NULL shows every existing id, so any list that
                // names a real command adds rows. Only the empty list may add none.
                shown += byId.RecordCount();
            }
        // Each list but the empty one names commands that some range shows.
        EXPECT_EQ(shown > 0, array != QStringLiteral("{}"))
            << ids.Name << ": " << array.toStdString();
    }
}

// The bearings compare against ReferenceLodvarsByCommand, so both queries are checked against the
// plain pairing and not against the function under test.
TEST_F(SchemaFunctions, IntersectionsAndBearingsOfCommandsAreThoseOfTheReference) {
    // A command far out in the long tail (its pairs grow with the square of its bearings,
    // so not the very longest), others of the tail, some with a few, one without any, and
    // an id that names none.
    const QString sample = Value(QStringLiteral(
        "SELECT string_agg(id::text, ',') FROM ("
        " (SELECT c.id FROM lodvar.comset c JOIN lodvar.lodset l ON l.id_comset = c.id"
        "   GROUP BY c.id HAVING count(*) <= 60 ORDER BY count(*) DESC, c.id LIMIT 1)"
        " UNION ALL"
        " (SELECT c.id FROM lodvar.comset c JOIN lodvar.lodset l ON l.id_comset = c.id"
        "   GROUP BY c.id HAVING count(*) BETWEEN 10 AND 40 ORDER BY c.id LIMIT 7)"
        " UNION ALL"
        " (SELECT c.id FROM lodvar.comset c JOIN lodvar.lodset l ON l.id_comset = c.id"
        "   GROUP BY c.id HAVING count(*) BETWEEN 1 AND 5 ORDER BY c.id LIMIT 40)"
        " UNION ALL"
        " (SELECT c.id FROM lodvar.comset c WHERE NOT EXISTS"
        "   (SELECT FROM lodvar.lodset l WHERE l.id_comset = c.id) ORDER BY c.id LIMIT 1)"
        " UNION ALL SELECT -5) s"));
    // 1 + 7 + 40 + 1 + 1 ids from the five parts of the union give the 50 checked next; fewer
    // means the network lacks commands of those sizes.
    const QStringList ids = sample.split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 50);
    // A query under test and the reference statement that must give its rows.
    struct TCase {
        const char* Name;
        TDbQuery* Query;
        QStringList Reference;
    };
    // Built once here, so both passes over the ids use the same reference text.
    const TCase cases[] = {{"intersections", FDm.qIntersections, ReferenceIntersections},
                           {"bearings", FDm.qLodvarsByCommand, ReferenceLodvarsByCommand()}};
    // The bearings follow the current command: a closed master leaves them no rows.
    FDm.qLodvarsByCommand->SetMasterSource(nullptr);
    int fixes = 0;
    for (const TCase& c : cases) {
        // Closed before its SQL changes, because the previous case may have left it open.
        FReference.Close();
        FReference.SetSQL(c.Reference);
        for (const QString& id : ids) {
            for (TDbQuery* q : {c.Query, &FReference})
                OpenForCommand(*q, id.toInt());
            ExpectSameRows(*c.Query, std::string(c.Name) + " of command " + id.toStdString());
            // Only the crossings are counted; the bearings rows are not.
            if (c.Query == FDm.qIntersections)
                fixes += c.Query->RecordCount();
        }
    }
    // Over 500 crossings in the sample show that the comparison covered real pairs and not only
    // empty results.
    EXPECT_GT(fixes, 500);
}

// setseed fixes the random() sequence, so every run compares the same inputs. 5 000 random global
// inputs, 5 000 in the operating area with whole-degree bearings and 8 edge rows make 10 008 rows.
// Both sides are compared as the text of row(lat, lon) with IS DISTINCT FROM, so two NULLs, as
// from the NULL input of a STRICT function or a pair with no crossing, count as equal.
TEST_F(SchemaFunctions, BearingIntersectionIsThatOfTheReferenceToTheLastBit) {
    // Random stations and bearings over the operating area and beyond, and the edges:
    // coinciding circles, parallel and opposite bearings, antipodes, a pole, NULL.
    const QString differing = Value(QStringLiteral(R"(
        SELECT setseed(0.25);
        WITH input AS (
            SELECT -80 + random() * 160 AS a, -180 + random() * 360 AS b, random() * 360 AS c,
                   -80 + random() * 160 AS d, -180 + random() * 360 AS e, random() * 360 AS f
              FROM generate_series(1, 5000)
            UNION ALL
            SELECT 45 + random() * 10, 24 + random() * 23, floor(random() * 360),
                   45 + random() * 10, 24 + random() * 23, floor(random() * 360)
              FROM generate_series(1, 5000)
            UNION ALL
            VALUES (50, 30, 45, 50, 30, 45), (50, 30, 0, 50, 32, 0), (50, 30, 90, 50, 32, 270),
                   (50, 30, 270, 50, 32, 90), (0, 0, 90, 0, 180, 270), (90, 0, 180, 0, 0, 0),
                   (-89.9, 10, 10, 89.9, -170, 190), (NULL, 30, 45, 50, 32, 315)),
        compared AS (
            SELECT (SELECT row(r.lat, r.lon)::text
                      FROM reference.fn_bearing_intersection(a, b, c, d, e, f) r) AS expected,
                   (SELECT row(x.lat, x.lon)::text
                      FROM lodvar.fn_bearing_intersection(a, b, c, d, e, f) x) AS actual
              FROM input)
        SELECT count(*) FILTER (WHERE expected IS DISTINCT FROM actual) || ' of ' || count(*)
               || ', fixes ' || count(expected)
          FROM compared)"));
    // The result reads "N of M, fixes K", which splits on spaces into five parts: the count of
    // differences, "of", the total with its comma, the word, and the number of inputs the
    // reference crossed.
    const QStringList counts = differing.split(QLatin1Char(' '));
    ASSERT_EQ(counts.size(), 5) << differing.toStdString();
    EXPECT_EQ(counts[0], QStringLiteral("0")) << differing.toStdString();
    // The total keeps its trailing comma from the split.
    EXPECT_EQ(counts[2], QStringLiteral("10008,"));
    // More than 1 000 inputs must actually cross, so agreement is not reached mostly by both sides
    // returning nothing.
    EXPECT_GT(counts[4].toInt(), 1000) << differing.toStdString();
}

// The seeded network has 48 stations, and every row must match the reference's order by name and
// id.
TEST_F(SchemaFunctions, UnitsAreThoseOfTheReference) {
    FReference.SetSQL(ReferenceUnits);
    FReference.Open();
    FDm.qUnits->Open();
    EXPECT_EQ(FDm.qUnits->RecordCount(), 48);
    ExpectSameRows(*FDm.qUnits, "units");
}

// Commands built to pair bearings in every way that matters: three stations, one with two
// workstations (their bearings are of one station and make no fix), a workstation without
// a station (no position, no fix), ids that interleave the stations and run against the
// times, a one-station command of many bearings, a pair whose lower id is the later
// station's, and a command without bearings.
const QString PairingNetwork = QStringLiteral(R"(
INSERT INTO lodvar.units (id, name, x_coord, y_coord) VALUES
    (1, 'North', 50.0, 30.0), (2, 'East', 49.0, 34.0), (3, 'South', 47.0, 31.0);
INSERT INTO lodvar.arms (id, name, id_unit) VALUES
    (1, 'North-1', 1), (2, 'North-2', 1), (3, 'East-1', 2), (4, 'South-1', 3), (5, 'Post', NULL);
INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) VALUES
    (10, 5, '2026-06-01', '08:00', 1), (11, 5, '2026-06-01', '09:00', 2),
    (12, 5, '2026-06-01', '10:00', 3), (13, 5, '2026-06-01', '11:00', 4);
INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar, note)
SELECT 1000 + g, 10, 1 + (g * 3) % 5, '2026-06-01', time '12:00' - g * interval '1 min',
       'arm ' || g, (g * 37) % 360, 'note ' || g
  FROM generate_series(1, 60) g;
INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar)
SELECT 2000 + g, 11, 1 + g % 2, '2026-06-01', time '09:00' + g * interval '1 s', 'North',
       (g * 53) % 360
  FROM generate_series(1, 300) g;
INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar) VALUES
    (3001, 12, 3, '2026-06-01', '10:01', 'East-1', 315),
    (3002, 12, 1, '2026-06-01', '10:00', 'North-1', 90),
    (3003, 12, 5, '2026-06-01', '10:02', 'Post', 180);
ANALYZE lodvar.units, lodvar.arms, lodvar.comset, lodvar.lodset;
)");

// A small hand-built network in a database of its own, so its fixed ids and stations do not mix
// with the generated history.
class CommandFixes : public testing::Test {
protected:
    // Built by MakeDatabase like the other suite's database, with the reference function beside
    // the schema.
    static inline const QString PairsDatabase = QStringLiteral("lodvar_pairs");

    static void SetUpTestSuite() {
        MakeDatabase(PairsDatabase);
        TPgTestServer::Instance().ExecAsSuperuser(PairingNetwork, PairsDatabase);
    }

    void SetUp() override {
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        FDm.cnn->SetDatabase(PairsDatabase);
        FReference.SetConnection(FDm.cnn);
        // Detached for every test, so the bearings query opens by the command id it is given.
        FDm.qLodvarsByCommand->SetMasterSource(nullptr);
    }

    TDMQueries FDm;
    TDbQuery FReference;
};

// Checks each command's crossings and its bearings against the reference, and bounds the crossing
// count with numbers worked out from the data.
TEST_F(CommandFixes, OnlyBearingsOfDifferentStationsPairAsTheReferencePairsThem) {
    struct TCase {
        const char* Name;
        int CommandId;
        int MinFixes;
        int MaxFixes;
        // Compared with the value of _lodvar1_id in the first row; nullptr skips the check.
        const char* FirstBearing1; // the id of bearing 1 of the first fix, when checked
    };
    // In command 10, arm 1 + (3g mod 5) runs through all five arms every five bearings, so each
    // arm has 12 of the 60. North has 24, East 12 and South 12, while the 12 of the workstation
    // without a station pair with nothing, so at most 24*12 + 24*12 + 12*12 = 720 pairs can cross,
    // below 1000. Command 11 uses only arms 1 and 2, both of North, so it gets none. In command
    // 12, 3001 is East's bearing and has the lower id, so it is bearing 1 of the only pair; 3003
    // has no station.
    const TCase cases[] = {
        {"three stations, ids interleaved and against the times", 10, 50, 1000, nullptr},
        {"one station with two workstations", 11, 0, 0, nullptr},
        {"the lower id from the later station", 12, 1, 1, "3001"},
        {"no bearings", 13, 0, 0, nullptr},
        {"no such command", -5, 0, 0, nullptr},
    };
    for (const TCase& c : cases) {
        // Set on each pass because the end of the pass switches the reference to the bearings
        // statement.
        FReference.SetSQL(ReferenceIntersections);
        OpenForCommand(FReference, c.CommandId);
        OpenForCommand(*FDm.qIntersections, c.CommandId);
        ExpectSameRowsAs(*FDm.qIntersections, FReference, std::string(c.Name) + ", fixes");
        EXPECT_GE(FDm.qIntersections->RecordCount(), c.MinFixes) << c.Name;
        EXPECT_LE(FDm.qIntersections->RecordCount(), c.MaxFixes) << c.Name;
        if (c.FirstBearing1) {
            const TDbQuery& fixes = *FDm.qIntersections;
            // The first row is the pair of lowest ids, since both sides sort by the two bearing
            // ids.
            EXPECT_EQ(fixes.Value(0, fixes.FieldByName(QStringLiteral("_lodvar1_id")).Index()),
                      c.FirstBearing1)
                << c.Name;
        }
        // Closed before its SQL changes to the bearings statement, and closed again at the end so
        // the next pass can set the crossings statement.
        FReference.Close();
        FReference.SetSQL(ReferenceLodvarsByCommand());
        OpenForCommand(FReference, c.CommandId);
        OpenForCommand(*FDm.qLodvarsByCommand, c.CommandId);
        ExpectSameRowsAs(*FDm.qLodvarsByCommand, FReference, std::string(c.Name) + ", bearings");
        FReference.Close();
    }
}

} // namespace
