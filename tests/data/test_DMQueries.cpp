// The session's six queries against the schema and fixtures: every statement opens with
// its declared columns, parameters behave as the forms rely on, the master/detail link,
// the geometry of the fixes and the demo generator.
#include "PgTestServer.h"
#include "auth/Bcrypt.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"

#include <QtMath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// This is the date window every commands query in this file is opened with. All five fixture
// commands fall inside it (see CommandsQueryModes).
const QDateTime RangeBegin(QDate(2026, 10, 1), QTime(0, 0));
const QDateTime RangeEnd(QDate(2026, 11, 30), QTime(0, 0));

// Same fixture shape as in the fields tests: one module per test, pointed at the shared server.
// The helpers below read and move the module's own queries.
class DMQueries : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        FDm = std::make_unique<TDMQueries>();
        TPgTestServer::Instance().PointAt(*FDm->cnn);
    }

    // Closes first so that new parameter values take effect on the reopen. The mode is set only
    // when given; otherwise the value set last is sent again, which CommandsQueryModes checks.
    void OpenCommands(std::optional<int> mode = std::nullopt) {
        TDbQuery& q = *FDm->qCommands;
        q.Close();
        q.ParamByName(QStringLiteral("DateBegin")).AsDateTime(RangeBegin);
        q.ParamByName(QStringLiteral("DateEnd")).AsDateTime(RangeEnd);
        if (mode)
            q.ParamByName(QStringLiteral("CommandsQueryMode")).AsInteger(*mode);
        q.Open();
    }

    // Moves the commands to the command with this id; fails the test when it is missing.
    void FocusCommand(int id) {
        // Walks from the first row until _id matches and leaves the cursor there. FAIL returns
        // only from this helper, so the calling test goes on after recording the failure.
        TDbQuery& q = *FDm->qCommands;
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("_id")).AsInteger() == id)
                return;
        FAIL() << "command " << id << " not loaded";
    }

    // Reads one integer column over every row. The cursor is left at Eof, so callers that read
    // fields afterwards must call First again, as BearingsCountTheirFixes does.
    QList<int> Column(TDbQuery& q, const char* name) {
        QList<int> values;
        for (q.First(); !q.Eof(); q.Next())
            values << q.FieldByName(QString::fromLatin1(name)).AsInteger();
        return values;
    }

    std::unique_ptr<TDMQueries> FDm;
};

// Query is the objectName of a child query of the module. Prepare sets parameters, and for detail
// queries it also positions the master, before Open. Rows is the expected record count.
struct TStatementCase {
    const char* Query;
    std::function<void(TDMQueries&)> Prepare;
    int Rows;
};

class DMStatement : public DMQueries, public testing::WithParamInterface<TStatementCase> {};

TEST_P(DMStatement, OpensWithEveryDeclaredColumn) {
    const TStatementCase& c = GetParam();
    // The query is found by objectName, so each case breaks if the module renames its child. Every
    // query must share the module's one connection.
    TDbQuery* q = FDm->findChild<TDbQuery*>(QString::fromLatin1(c.Query));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Connection(), FDm->cnn);
    // Prepare runs before Open because parameters are sent when the query opens.
    c.Prepare(*FDm);
    ASSERT_NO_THROW(q->Open());
    // RecordCount is checked before the walk, so a wrong fixture count shows up even if every
    // field converts.
    EXPECT_EQ(q->RecordCount(), c.Rows);
    // Every declared column is read in its class on every row; required ones are set.
    for (q->First(); !q->Eof(); q->Next()) {
        for (int i = 0; i < q->FieldCount(); ++i) {
            const TDbField& f = q->Fields(i);
            // A required column must be non-NULL on every row; a NULL in it is reported with the
            // column name.
            if (f.Required()) {
                EXPECT_FALSE(f.IsNull()) << f.FieldName().toStdString();
            }
            // NULLs are skipped, because the conversions below are checked only on values that are
            // present.
            if (f.IsNull())
                continue;
            switch (f.DataType()) {
            case TFieldClass::Integer:
            case TFieldClass::LargeInt:
                // Integer and LargeInt columns are both read through AsLargeInt, the wider of the
                // two, so no valid value can overflow the check.
                EXPECT_NO_THROW(f.AsLargeInt());
                break;
            case TFieldClass::Float:
                EXPECT_NO_THROW(f.AsFloat());
                break;
            case TFieldClass::Date:
            case TFieldClass::Time:
            case TFieldClass::DateTime:
                // Date, time and timestamp columns all pass through AsDateTime and must give a
                // valid value.
                EXPECT_TRUE(f.AsDateTime().isValid()) << f.FieldName().toStdString();
                break;
            case TFieldClass::Guid:
                // A braced GUID is 32 hex digits + 4 hyphens + 2 braces = 38 characters.
                EXPECT_EQ(f.AsString().size(), 38) << f.FieldName().toStdString();
                break;
            default:
                break;
            }
        }
    }
}

// Opens the commands over the test window and stops on the given id, or on Eof when it is absent.
// The detail queries take srcCommands as their master (checked at 304–305), so they follow this
// position.
void OpenCommandsAt(TDMQueries& dm, int id) {
    TDbQuery& q = *dm.qCommands;
    q.ParamByName(QStringLiteral("DateBegin")).AsDateTime(RangeBegin);
    q.ParamByName(QStringLiteral("DateEnd")).AsDateTime(RangeEnd);
    q.Open();
    for (q.First(); !q.Eof() && q.FieldByName(QStringLiteral("_id")).AsInteger() != id;)
        q.Next();
}

// One case for each of the six queries, with the row count the fixtures give under the shown
// parameters.
const TStatementCase StatementCases[] = {
    {"qUsers",
     [](TDMQueries& dm) {
         // A single user row is expected for this login.
         dm.qUsers->ParamByName(QStringLiteral("Login")).AsString(QStringLiteral("operator"));
     },
     1},
    {"qCommands", [](TDMQueries& dm) { OpenCommandsAt(dm, 1); }, 5},
    {"qIntersections",
     [](TDMQueries& dm) {
         // The intersections are fetched for command 1, which has three fixes (see
         // IntersectionsLieOnBothBearings).
         dm.qIntersections->ParamByName(QStringLiteral("command_id")).AsInteger(1);
     },
     3},
    {"qLodvarsByCommand",
     [](TDMQueries& dm) {
         // The master is put on command 1 before the detail opens, and command_id is also set to
         // 1.
         OpenCommandsAt(dm, 1);
         dm.qLodvarsByCommand->ParamByName(QStringLiteral("command_id")).AsInteger(1);
     },
     3},
    {"qUnits", [](TDMQueries&) {}, 3},
    {"qLodvars",
     [](TDMQueries& dm) {
         // The commands are positioned on command 4 before qLodvars opens; its date parameters use
         // the same window.
         OpenCommandsAt(dm, 4);
         dm.qLodvars->ParamByName(QStringLiteral("DateBegin")).AsDateTime(RangeBegin);
         dm.qLodvars->ParamByName(QStringLiteral("DateEnd")).AsDateTime(RangeEnd);
     },
     2},
};

// Each instance is named after its query, so a failure names the statement directly.
INSTANTIATE_TEST_SUITE_P(Contract, DMStatement, testing::ValuesIn(StatementCases),
                         [](const testing::TestParamInfo<TStatementCase>& info) {
                             return info.param.Query;
                         });

TEST_F(DMQueries, ComponentsCarryTheirNamesAndStoredSettings) {
    // A fresh module that is never pointed at the test server. It shows the stored settings, and
    // its connection is still closed.
    const TDMQueries stored;
    EXPECT_EQ(stored.cnn->objectName(), QStringLiteral("cnn"));
    EXPECT_EQ(stored.cnn->Database(), QStringLiteral("lodvar"));
    EXPECT_EQ(stored.cnn->Username(), QStringLiteral("lodvar"));
    EXPECT_FALSE(stored.cnn->Connected());
    for (const char* name :
         {"srcCommands", "srcIntersections", "srcLodvarsByCommand", "srcLodvars"})
        EXPECT_NE(stored.findChild<TDataSource*>(QString::fromLatin1(name)), nullptr) << name;
    // The data source is wired to the commands query, which is what lets the details below use
    // srcCommands as their master.
    EXPECT_EQ(stored.srcCommands->DataSet(), stored.qCommands);
    // The key fields that tell rows apart (the live mode reloads by them).
    EXPECT_EQ(stored.qCommands->KeyFields(), QStringLiteral("_id"));
    EXPECT_EQ(stored.qLodvarsByCommand->KeyFields(), QStringLiteral("id"));
    EXPECT_EQ(stored.qLodvars->KeyFields(), QStringLiteral("id"));
    // Both detail queries use the commands source as their master, so moving the commands cursor
    // affects each of them.
    EXPECT_EQ(stored.qLodvarsByCommand->MasterSource(), stored.srcCommands);
    EXPECT_EQ(stored.qLodvars->MasterSource(), stored.srcCommands);
    // The statements exactly, blanks and tabs included.
    const std::pair<const TDbQuery*, QString> statements[] = {
        {stored.qUsers,
         QStringLiteral("select * FROM kavex.central_users  WHERE central_login = :Login ; ")},
        {stored.qCommands, QStringLiteral("SELECT * FROM \nlodvar.tbl_fn_get_commands (\n"
                                          "p_DateBegin => :DateBegin\n,p_DateEnd  => :DateEnd\n"
                                          ",p_CommandsQueryMode => :CommandsQueryMode\n);\n")},
        {stored.qIntersections, QStringLiteral("SELECT * FROM \nlodvar.tbl_fn_get_intersections \n"
                                               "\t( \n\t  p_command_id => :command_id\n\t) ; \n")},
        {stored.qLodvarsByCommand,
         QStringLiteral("SELECT *\nFROM lodvar.tbl_fn_get_lodvars_by_command (:command_id) ;")},
        {stored.qUnits, QStringLiteral("SELECT * FROM lodvar.tbl_fn_get_units () ; ")},
        {stored.qLodvars,
         QStringLiteral(
             "SELECT \n\t *\nFROM lodvar.lodset p\nWHERE p.id_comset IN (\n"
             "\tSELECT id FROM lodvar.comset WHERE date BETWEEN :DateBegin AND :DateEnd\n"
             "\t)\n--OR TRUE\n;")},
    };
    // The SQL text is compared character for character, so reformatting a statement fails here
    // even if its meaning is unchanged.
    for (const auto& [query, text] : statements)
        EXPECT_EQ(query->SQLText(), text) << query->objectName().toStdString();
}

TEST_F(DMQueries, UsersRowsOfALogin) {
    struct TCase {
        const char* Login;
        int Rows;
        const char* FirstHash;
    };
    // The cases cover one row, no row, two rows for one login, and a login containing quotes. The
    // quoted login is bound as a value and matches nothing. With no rows, the hash field reads as
    // an empty string.
    const TCase cases[] = {
        {"admin", 1, "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
        {"nobody", 0, ""},
        {"twin", 2, "$2a$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a"},
        {"admin' OR '1'='1", 0, ""},
    };
    TDbQuery& q = *FDm->qUsers;
    for (const TCase& c : cases) {
        // Closed before the parameter changes, so each Open runs with the new login.
        q.Close();
        q.ParamByName(QStringLiteral("Login")).AsString(QString::fromUtf8(c.Login));
        q.Open();
        EXPECT_EQ(q.RecordCount(), c.Rows) << c.Login;
        // For "twin" this checks the row current after Open, which is the first of its two rows.
        EXPECT_EQ(q.FieldByName(QStringLiteral("central_password")).AsString(),
                  QString::fromLatin1(c.FirstHash))
            << c.Login;
    }
    q.Close();
    q.ParamByName(QStringLiteral("Login")).AsString(QStringLiteral("operator"));
    q.Open();
    // GUIDs come back upper-case and in braces.
    EXPECT_EQ(q.FieldByName(QStringLiteral("central_user_uuid")).AsString(),
              QStringLiteral("{B2C3D4E5-F6A7-4B8C-9D0E-1F2A3B4C5D6E}"));
    // The milliseconds (500) and UTC survive the read.
    EXPECT_EQ(q.FieldByName(QStringLiteral("central_update_date")).AsDateTime(),
              QDateTime(QDate(2026, 3, 5), QTime(16, 45, 10, 500), Qt::UTC));
    // A NULL middle name reads as an empty string, not as an error.
    EXPECT_EQ(q.FieldByName(QStringLiteral("central_middlename")).AsString(), QString());
    // The unit field is read as a plain integer.
    EXPECT_EQ(q.FieldByName(QStringLiteral("central_unit")).AsInteger(), 2);
}

TEST_F(DMQueries, CommandsQueryModes) {
    struct TCase {
        std::optional<int> Mode;
        QList<int> Ids;
    };
    // Newest first; commands 1, 3 and 4 have bearings.
    const TCase cases[] = {
        {std::nullopt, {4, 3, 2, 1, 5}},
        {1, {4, 3, 2, 1, 5}},
        {2, {4, 3, 1}},
        {3, {2, 5}},
    };
    for (const TCase& c : cases) {
        OpenCommands(c.Mode);
        // A missing mode is printed as 0 in the failure message.
        EXPECT_EQ(Column(*FDm->qCommands, "_id"), c.Ids) << (c.Mode ? *c.Mode : 0);
    }
    // A mode keeps its value when only the dates are set again.
    OpenCommands();
    // The mode from the last case (3) was never reset, so the bare reopen still yields 2 and 5.
    EXPECT_EQ(Column(*FDm->qCommands, "_id"), (QList<int>{2, 5}));

    FDm->qCommands->Close();
    // Mode 7 is not one the server function knows.
    FDm->qCommands->ParamByName(QStringLiteral("CommandsQueryMode")).AsInteger(7);
    try {
        FDm->qCommands->Open();
        // The server function rejects the mode, and the text of its error reaches
        // EDatabaseError.Message.
        FAIL() << "mode 7 accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Unknown commands query mode 7")))
            << e.what();
    }
    // A failed Open leaves the query closed rather than half open.
    EXPECT_FALSE(FDm->qCommands->Active());
}

TEST_F(DMQueries, CommandColumns) {
    OpenCommands();
    TDbQuery& q = *FDm->qCommands;
    q.First();
    // The newest command comes first, so First lands on command 4.
    EXPECT_EQ(q.FieldByName(QStringLiteral("_id")).AsInteger(), 4);
    // The count column is read as a 64-bit value.
    EXPECT_EQ(q.FieldByName(QStringLiteral("_lodvar_cnt")).AsLargeInt(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("_date")).AsDate(), QDate(2026, 11, 3));
    EXPECT_EQ(q.FieldByName(QStringLiteral("_time")).AsTime(), QTime(11, 30));
    // Cyrillic text survives the read.
    EXPECT_EQ(q.FieldByName(QStringLiteral("_arm_name")).AsString(), QStringLiteral("АРМ КП"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("_command_uuid")).AsString(),
              QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC96502}"));
    // The creation time keeps its milliseconds (250) in UTC.
    EXPECT_EQ(q.FieldByName(QStringLiteral("_create_date")).AsDateTime(),
              QDateTime(QDate(2026, 11, 3), QTime(11, 30, 1, 250), Qt::UTC));
    // A NULL note reports IsNull and reads as an empty string.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("_note")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("_note")).AsString(), QString());
}

TEST_F(DMQueries, BearingsFollowTheCurrentCommand) {
    OpenCommands();
    FocusCommand(1);
    TDbQuery& detail = *FDm->qLodvarsByCommand;
    // The detail's own parameter is set explicitly; the master link does not fill command_id.
    detail.ParamByName(QStringLiteral("command_id")).AsInteger(1);
    detail.Open();
    EXPECT_EQ(Column(detail, "id"), (QList<int>{1, 2, 3}));
    // The link copies the master's current _id into the detail's _id parameter, which reads as the
    // text "1".
    EXPECT_EQ(detail.ParamByName(QStringLiteral("_id")).AsString(), QStringLiteral("1"));

    // The master moves without a new command_id: no rows, still open.
    FocusCommand(4);
    // After the master moves, the detail stays active but shows no rows, and its _id follows to 4
    // while command_id still holds 1.
    EXPECT_TRUE(detail.Active());
    EXPECT_EQ(detail.RecordCount(), 0);
    EXPECT_EQ(detail.ParamByName(QStringLiteral("_id")).AsString(), QStringLiteral("4"));

    // While the master's controls are disabled the detail hears nothing; once enabled,
    // it follows the master's current row.
    FDm->qCommands->DisableControls();
    FocusCommand(1);
    EXPECT_EQ(detail.RecordCount(), 0);
    FDm->qCommands->EnableControls();
    // On EnableControls the detail catches up with the master's row (command 1) and shows bearings
    // 1, 2 and 3 again.
    EXPECT_EQ(Column(detail, "id"), (QList<int>{1, 2, 3}));

    // Loading the command's own bearings after the move shows them again.
    FocusCommand(4);
    detail.Close();
    // Only an explicit command_id of 4 and a reopen bring command 4's bearings, 6 and 7.
    detail.ParamByName(QStringLiteral("command_id")).AsInteger(4);
    detail.Open();
    EXPECT_EQ(Column(detail, "id"), (QList<int>{6, 7}));

    // A closed master leaves no rows.
    FDm->qCommands->Close();
    // Closing the master empties the detail as well.
    EXPECT_EQ(detail.RecordCount(), 0);
}

TEST_F(DMQueries, RefreshBracketNotifiesGridsAndDetailOnce) {
    // The setup opens the commands, focuses command 1 and opens its bearings, so the detail has
    // rows before the bracket starts.
    OpenCommands();
    FocusCommand(1);
    FDm->qLodvarsByCommand->ParamByName(QStringLiteral("command_id")).AsInteger(1);
    FDm->qLodvarsByCommand->Open();
    int commandsChanged = 0;
    int commandsReset = 0;
    int bearingsChanged = 0;
    // The listener is the context of every connection, so the lambdas, which capture stack
    // counters by reference, are disconnected before those counters go out of scope.
    const QObject listener; // its connections end with this test
    QObject::connect(FDm->srcCommands, &TDataSource::DataChanged, &listener,
                     [&] { ++commandsChanged; });
    QObject::connect(FDm->srcCommands, &QAbstractItemModel::modelReset, &listener,
                     [&] { ++commandsReset; });
    QObject::connect(FDm->srcLodvarsByCommand, &TDataSource::DataChanged, &listener,
                     [&] { ++bearingsChanged; });
    const QList<TDbQuery*> queries = {FDm->qCommands, FDm->qIntersections, FDm->qLodvars,
                                      FDm->qLodvarsByCommand};
    // All four queries are disabled, so the reopen inside the bracket is held back. Each source
    // should then report once, on the matching EnableControls.
    for (TDbQuery* q : queries)
        q->DisableControls();
    OpenCommands();
    for (TDbQuery* q : queries)
        q->EnableControls();
    // The whole reload inside the bracket gives exactly one DataChanged and one modelReset on the
    // commands source, and one DataChanged on the bearings source.
    EXPECT_EQ(commandsChanged, 1);
    EXPECT_EQ(commandsReset, 1);
    EXPECT_EQ(bearingsChanged, 1);
    // The reload left the first command (4) current; its bearings are not loaded.
    EXPECT_EQ(FDm->qLodvarsByCommand->RecordCount(), 0);
}

// Initial great-circle bearing from one point to another, degrees clockwise from north.
double Bearing(double lat1, double lon1, double lat2, double lon2) {
    // This is the standard initial-bearing formula. Worked example from (0, 0) to (0, 90): dl =
    // π/2, atan2(1, 0) = π/2, which gives 90°, due east.
    const double p1 = qDegreesToRadians(lat1);
    const double p2 = qDegreesToRadians(lat2);
    const double dl = qDegreesToRadians(lon2 - lon1);
    const double theta =
        std::atan2(std::sin(dl) * std::cos(p2),
                   std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    // atan2 gives a value in (−180°, 180°]. Adding 360 and taking fmod maps it to [0°, 360°), so
    // −45° becomes 315°.
    return std::fmod(qRadiansToDegrees(theta) + 360.0, 360.0);
}

double AngleBetween(double a, double b) {
    // The result is the smaller of the two angles between the directions. For a = 359 and b = 1: d
    // = 358, and min(358, 2) = 2.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST_F(DMQueries, IntersectionsLieOnBothBearings) {
    struct TCase {
        int Command;
        int Fixes;
    };
    // Commands 1 and 4 produce fixes; commands 2 and 3 produce none.
    const TCase cases[] = {{1, 3}, {2, 0}, {3, 0}, {4, 1}};
    TDbQuery& q = *FDm->qIntersections;
    for (const TCase& c : cases) {
        q.Close();
        q.ParamByName(QStringLiteral("command_id")).AsInteger(c.Command);
        q.Open();
        EXPECT_EQ(q.RecordCount(), c.Fixes) << "command " << c.Command;
        for (q.First(); !q.Eof(); q.Next()) {
            const double x = q.FieldByName(QStringLiteral("i_x")).AsFloat();
            const double y = q.FieldByName(QStringLiteral("i_y")).AsFloat();
            // For each of the two bearings the field names are built from the pattern, giving for
            // example _u1_x, _u1_y and _lodvar1.
            for (const char* k : {"1", "2"}) {
                const auto f = [&](const char* pattern) {
                    return q.FieldByName(QString::fromLatin1(pattern).arg(QLatin1String(k)));
                };
                // The unit's _x is passed as latitude and _y as longitude, the same order as i_x
                // and i_y for the fix.
                const double bearing = Bearing(f("_u%1_x").AsFloat(), f("_u%1_y").AsFloat(), x, y);
                // The bearing from the unit to the fix must equal the stored bearing within 1e-6°,
                // so the fix lies on both lines.
                EXPECT_LT(AngleBetween(bearing, f("_lodvar%1").AsInteger()), 1e-6)
                    << "command " << c.Command << " bearing " << k;
            }
            // A fix is formed by two different stations.
            EXPECT_NE(q.FieldByName(QStringLiteral("_unit1_name")).AsString(),
                      q.FieldByName(QStringLiteral("_unit2_name")).AsString());
            // Each fix row carries the command it was requested for.
            EXPECT_EQ(q.FieldByName(QStringLiteral("_command_id")).AsInteger(), c.Command);
        }
    }
    // Alpha (50, 30) at 45 degrees and Beta (50, 32) at 315 degrees meet between them.
    q.Close();
    q.ParamByName(QStringLiteral("command_id")).AsInteger(4);
    q.Open();
    // The stations sit symmetrically about longitude 31 at equal latitude, with bearings 45° and
    // 315°, so the lines cross on longitude 31.
    EXPECT_NEAR(q.FieldByName(QStringLiteral("i_y")).AsFloat(), 31.0, 1e-9);
    // Both bearings point northward, so the crossing lies north of the stations' parallel 50.
    EXPECT_GT(q.FieldByName(QStringLiteral("i_x")).AsFloat(), 50.0);
    // The text form of the coordinates starts with the latitude.
    EXPECT_EQ(q.FieldByName(QStringLiteral("_coords")).AsString().left(3), QStringLiteral("50."));
}

TEST_F(DMQueries, BearingsCountTheirFixes) {
    OpenCommands();
    FocusCommand(1);
    TDbQuery& q = *FDm->qLodvarsByCommand;
    q.ParamByName(QStringLiteral("command_id")).AsInteger(1);
    q.Open();
    // These are per-bearing counts of fixes in which the bearing takes part as the first or the
    // second line, in row order.
    EXPECT_EQ(Column(q, "intersections_cnt1"), (QList<int>{2, 1, 0}));
    EXPECT_EQ(Column(q, "intersections_cnt2"), (QList<int>{0, 1, 2}));
    // Column left the cursor at Eof, so First is needed before reading fields of the first row.
    q.First();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("unit_x_coord")).AsFloat(), 50.0);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("unit_y_coord")).AsFloat(), 30.0);
}

TEST_F(DMQueries, DemoGeneratorMakesAPlausibleNetwork) {
    auto& server = TPgTestServer::Instance();
    // The demo database is dropped and rebuilt on every run. DROP and CREATE DATABASE run from the
    // postgres database, because PostgreSQL cannot drop the database a session is connected to.
    server.ExecAsSuperuser(QStringLiteral("DROP DATABASE IF EXISTS lodvar_demo"),
                           QStringLiteral("postgres"));
    server.ExecAsSuperuser(QStringLiteral("CREATE DATABASE lodvar_demo"),
                           QStringLiteral("postgres"));
    // The order matters: schema first, then the generator's definitions, then 400 generated
    // commands, and users last.
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("schema.sql")),
                               QStringLiteral("lodvar_demo"));
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("demo.sql")),
                               QStringLiteral("lodvar_demo"));
    server.ExecAsSuperuser(QStringLiteral("SELECT lodvar.demo_generate(400)"),
                           QStringLiteral("lodvar_demo"));
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("demo_users.sql")),
                               QStringLiteral("lodvar_demo"));
    // The module's connection has not opened yet, so its first implicit connect goes to the demo
    // database.
    FDm->cnn->SetDatabase(QStringLiteral("lodvar_demo"));

    // The demo operators log in with their names as passwords.
    for (const QString& login : {QStringLiteral("admin"), QStringLiteral("operator")}) {
        TDbQuery& users = *FDm->qUsers;
        users.Close();
        users.ParamByName(QStringLiteral("Login")).AsString(login);
        users.Open();
        ASSERT_EQ(users.RecordCount(), 1) << login.toStdString();
        // The renew output of CheckPassword is not examined here.
        bool renew = false;
        // Each demo login uses its own name as its password.
        EXPECT_TRUE(TBCrypt::CheckPassword(
            login, users.FieldByName(QStringLiteral("central_password")).AsString(), renew))
            << login.toStdString();
    }

    TDbQuery& units = *FDm->qUnits;
    units.Open();
    // The generator creates ten stations, and every one must fall inside the coordinate box below.
    EXPECT_EQ(units.RecordCount(), 10);
    for (units.First(); !units.Eof(); units.Next()) {
        const double x = units.FieldByName(QStringLiteral("_x")).AsFloat();
        const double y = units.FieldByName(QStringLiteral("_y")).AsFloat();
        EXPECT_TRUE(x >= 45.35 && x <= 55.15 && y >= 23.95 && y <= 47.00) << x << ", " << y;
    }

    TDbQuery& commands = *FDm->qCommands;
    // The window is computed from the current date: today and the 59 days before it. All 400
    // generated commands are expected inside it.
    commands.ParamByName(QStringLiteral("DateBegin"))
        .AsDateTime(QDateTime(QDate::currentDate().addDays(-59), QTime(0, 0)));
    commands.ParamByName(QStringLiteral("DateEnd"))
        .AsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    commands.Open();
    EXPECT_EQ(commands.RecordCount(), 400);
    int silent = 0;
    int fixes = 0;
    for (commands.First(); !commands.Eof(); commands.Next()) {
        const qint64 count = commands.FieldByName(QStringLiteral("_lodvar_cnt")).AsLargeInt();
        // A command has either no bearings or two to five of them.
        EXPECT_TRUE(count == 0 || (count >= 2 && count <= 5)) << count;
        silent += count == 0;
        // Intersections are queried only until 50 fixes have been counted; after that, commands
        // are only checked for silence.
        if (count > 0 && fixes < 50) {
            FDm->qIntersections->Close();
            FDm->qIntersections->ParamByName(QStringLiteral("command_id"))
                .AsInteger(commands.FieldByName(QStringLiteral("_id")).AsInteger());
            FDm->qIntersections->Open();
            fixes += FDm->qIntersections->RecordCount();
        }
    }
    // Out of 400 commands, between 41 and 199 must be silent (count 0).
    EXPECT_GT(silent, 40);
    EXPECT_LT(silent, 200);
    EXPECT_GT(fixes, 0);
}

} // namespace
