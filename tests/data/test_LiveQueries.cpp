// The session's grid queries kept in step by the live mode, with and without the site
// script: after each change of another session the queries hold what a fresh read gives,
// the current command stays current, and with the change log only what changed is read
// (a few commands, the bearings of the command they belong to), nothing for other days;
// the details follow the current command; rows wait while the owner holds; every
// take-over is bracketed. With the change log, changed commands are read by key where the
// server has the schema's function for it, and through the commands function by day where
// it has not; both give what a fresh read gives.
#include "ChangeSources.h"
#include "PgSession.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"
#include "data/uLiveQueries.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int SeenWithinMs = 5000;

// The reads asked for while it lives, as "query:full" or "query:part", comma-separated.
class TReads {
public:
    explicit TReads(TLiveQueries& live) {
        FLink =
            QObject::connect(&live, &TLiveQueries::Reading, [this](TDbQuery* query, bool inFull) {
                FAsked << query->objectName() +
                              (inFull ? QStringLiteral(":full") : QStringLiteral(":part"));
            });
    }
    ~TReads() { QObject::disconnect(FLink); }
    TReads(const TReads&) = delete;
    TReads& operator=(const TReads&) = delete;

    std::string Asked() const { return FAsked.join(QLatin1Char(',')).toStdString(); }

private:
    QStringList FAsked;
    QMetaObject::Connection FLink;
};

// The take-overs while it lives: those that changed a query, and whether each one that
// began also ended.
class TTakeOvers {
public:
    explicit TTakeOvers(TLiveQueries& live) {
        FLinks << QObject::connect(&live, &TLiveQueries::TakingOver,
                                   [this](TDbQuery*) { ++FOpen; });
        FLinks << QObject::connect(&live, &TLiveQueries::TakenOver,
                                   [this](TDbQuery*, bool changed) {
                                       --FOpen;
                                       FChanged += changed ? 1 : 0;
                                   });
    }
    ~TTakeOvers() {
        for (const QMetaObject::Connection& link : FLinks)
            QObject::disconnect(link);
    }
    TTakeOvers(const TTakeOvers&) = delete;
    TTakeOvers& operator=(const TTakeOvers&) = delete;

    int Changed() const noexcept { return FChanged; }
    bool Balanced() const noexcept { return FOpen == 0; }
    void Clear() noexcept { FChanged = 0; }
    bool WaitForChange(int ms) const {
        return QTest::qWaitFor([this] { return FChanged > 0; }, ms);
    }

private:
    int FChanged = 0;
    int FOpen = 0;
    QList<QMetaObject::Connection> FLinks;
};

struct TLiveCase {
    const char* Name;
    TChangeSourceCase Source;
    bool ById; // the server has lodvar.tbl_fn_get_commands_by_id
};

// Without the change log nothing is read by id: the stamp's case runs once.
const TLiveCase LiveCases[] = {{"ChangeLog", ChangeSources[0], true},
                               {"ChangeLogWithoutCommandsById", ChangeSources[0], false},
                               {"Stamp", ChangeSources[1], true}};

const QString CommandsByIdFunction =
    QStringLiteral("lodvar.tbl_fn_get_commands_by_id(integer[], timestamp, timestamp, integer)");

class LiveQueries : public testing::TestWithParam<TLiveCase> {
protected:
    void SetUp() override {
        PrepareChangeSource(Source());
        if (!GetParam().ById)
            TPgTestServer::Instance().ExecAsSuperuser(
                QStringLiteral("ALTER FUNCTION %1 RENAME TO tbl_fn_get_commands_by_id_aside")
                    .arg(CommandsByIdFunction));
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        Open(FDm);
        FLive.SetInterval(1s);
        FLive.SetCoalesceDelay(100ms);
        QSignalSpy first(&FLive, &TLiveChanges::Changed);
        FLive.Start(FDm.cnn->Settings());
        ASSERT_TRUE(first.wait(SeenWithinMs));
        EXPECT_EQ(FLive.Status().CommandsById, GetParam().ById);
        // The first look reads everything shown: it reads as before.
        QTest::qWait(Source().Script ? 300 : 1800);
    }

    void TearDown() override {
        FLive.Stop();
        if (!GetParam().ById)
            TPgTestServer::Instance().ExecAsSuperuser(
                QStringLiteral("ALTER FUNCTION lodvar.tbl_fn_get_commands_by_id_aside(integer[], "
                               "timestamp, timestamp, integer) RENAME TO "
                               "tbl_fn_get_commands_by_id"));
        TPgTestServer::Instance().ReloadFixtures();
    }

    static const TChangeSourceCase& Source() { return GetParam().Source; }

    // The commands of October and November, the given command current and its bearings
    // and fixes loaded (when it has bearings: as the window's handler loads them).
    static void Open(TDMQueries& dm, int current = 1) {
        dm.qCommands->ParamByName(QStringLiteral("DateBegin"))
            .AsDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        dm.qCommands->ParamByName(QStringLiteral("DateEnd"))
            .AsDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
        dm.qCommands->Open();
        MakeCurrent(dm, current);
        if (dm.qCommands->FieldByName(QStringLiteral("_lodvar_cnt")).AsInteger() == 0)
            return;
        for (TDbQuery* detail : {dm.qLodvarsByCommand, dm.qIntersections}) {
            detail->ParamByName(QStringLiteral("command_id")).AsInteger(current);
            detail->Open();
        }
    }

    static void MakeCurrent(TDMQueries& dm, int id) {
        for (dm.qCommands->First(); !dm.qCommands->Eof(); dm.qCommands->Next())
            if (dm.qCommands->FieldByName(QStringLiteral("_id")).AsInteger() == id)
                return;
        ADD_FAILURE() << "command " << id << " is not shown";
    }

    static int CurrentCommand(const TDMQueries& dm) {
        return dm.qCommands->FieldByName(QStringLiteral("_id")).AsInteger();
    }

    // Each query holds what a fresh read with the same current command gives now.
    void ExpectAsRead(int current = 1) {
        TDMQueries fresh;
        TPgTestServer::Instance().PointAt(*fresh.cnn);
        Open(fresh, current);
        for (const auto& [held, read] : {std::pair{FDm.qCommands, fresh.qCommands},
                                         std::pair{FDm.qLodvarsByCommand, fresh.qLodvarsByCommand},
                                         std::pair{FDm.qIntersections, fresh.qIntersections}}) {
            EXPECT_EQ(held->Active(), read->Active()) << held->objectName().toStdString();
            EXPECT_TRUE(held->Rows() == read->Rows()) << held->objectName().toStdString();
        }
        EXPECT_EQ(CurrentCommand(FDm), current) << "the current command";
    }

    static void Exec(const char* sql) {
        TPgSession(TPgTestServer::Instance().SuperuserConnInfo()).Exec(sql);
    }

    TDMQueries FDm;
    TLiveChanges FLive;
};

struct TChangeCase {
    const char* Name;
    const char* Sql;
    const char* Reads; // with the change log
    bool Applied;      // a query took other rows over
};

const TChangeCase ChangeCases[] = {
    {"bearing of another command",
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (3, 3, '2026-11-02', '10:03', 'АРМ-Gamma', 200)",
     "qCommands:part", true},
    {"bearing of the current command",
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (1, 2, '2026-11-01', '08:04', 'АРМ-Beta', 300)",
     "qLodvarsByCommand:full,qIntersections:full,qCommands:part", true},
    {"note of the current command", "UPDATE lodvar.comset SET note = 'нова примітка' WHERE id = 1",
     "qLodvarsByCommand:full,qIntersections:full,qCommands:full", true},
    {"new command in the range",
     "INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
     "VALUES (6, 4, '2026-11-02', '12:00', 2)",
     "qCommands:full", true},
    {"bearing of another command deleted", "DELETE FROM lodvar.lodset WHERE id = 5",
     "qCommands:part", true},
    {"last bearing of another command deleted", "DELETE FROM lodvar.lodset WHERE id_comset = 4",
     "qCommands:part", true},
    {"bearing of a day not shown",
     "INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
     "VALUES (7, 4, '2026-12-24', '12:00', 1); "
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (7, 1, '2026-12-24', '12:01', 'АРМ-Alpha', 10)",
     "", false},
};

TEST_P(LiveQueries, AfterEachChangeTheQueriesHoldWhatAFreshReadGives) {
    TLiveQueries live(FDm, FLive);
    TTakeOvers takeOvers(live);
    QSignalSpy failed(&live, &TLiveQueries::Failed);
    for (const TChangeCase& c : ChangeCases) {
        SCOPED_TRACE(c.Name);
        TReads reads(live);
        takeOvers.Clear();
        QSignalSpy changed(&FLive, &TLiveChanges::Changed);
        Exec(c.Sql);
        ASSERT_TRUE(changed.wait(SeenWithinMs));
        if (c.Applied) {
            EXPECT_TRUE(takeOvers.WaitForChange(SeenWithinMs));
        }
        // Reads still on their way, and a second look of the stamp.
        QTest::qWait(Source().Script ? 300 : 1800);
        EXPECT_EQ(takeOvers.Changed() > 0, c.Applied);
        EXPECT_TRUE(takeOvers.Balanced());
        if (Source().Script) {
            EXPECT_EQ(reads.Asked(), c.Reads);
        }
        ExpectAsRead();
    }
    EXPECT_TRUE(failed.isEmpty());
}

// The details show the current command as the window's handler would load them, also
// when a change of another session moved it or gave it its first bearing.
TEST_P(LiveQueries, TheDetailsFollowTheCurrentCommand) {
    const struct {
        const char* Name;
        int Before; // current before the change
        const char* Sql;
        int After;
    } cases[] = {
        {"first bearing of the current command", 2,
         "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)",
         2},
        // The commands stand newest first: command 4 is the first row then.
        {"the current command went", 1,
         "DELETE FROM lodvar.lodset WHERE id_comset = 1; DELETE FROM lodvar.comset WHERE id = 1",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PrepareChangeSource(Source());
        for (TDbQuery* query : {FDm.qCommands, FDm.qLodvarsByCommand, FDm.qIntersections})
            query->Close();
        Open(FDm, c.Before);
        // What the service finds of the fixtures' reload passes with nobody to read it.
        QTest::qWait(Source().Script ? 300 : 1800);
        TLiveQueries live(FDm, FLive);
        TTakeOvers takeOvers(live);
        QSignalSpy failed(&live, &TLiveQueries::Failed);
        Exec(c.Sql);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return FDm.qIntersections->Active() && CurrentCommand(FDm) == c.After &&
                       FDm.qIntersections->FindParam(QStringLiteral("command_id"))->AsString() ==
                           QString::number(c.After) &&
                       FDm.qLodvarsByCommand->RecordCount() > 0;
            },
            SeenWithinMs));
        QTest::qWait(Source().Script ? 300 : 1800);
        EXPECT_TRUE(takeOvers.Balanced());
        ExpectAsRead(c.After);
        EXPECT_TRUE(failed.isEmpty());
    }
}

TEST_P(LiveQueries, RowsWaitWhileTheOwnerHolds) {
    TLiveQueries live(FDm, FLive);
    TTakeOvers takeOvers(live);
    bool holding = true;
    live.SetHold([&holding] { return holding; });
    TReads reads(live);
    Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (1, 2, '2026-11-01', '08:04', 'АРМ-Beta', 300)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.Asked().empty(); }, SeenWithinMs));
    QTest::qWait(1500); // the reads have come back meanwhile
    EXPECT_EQ(takeOvers.Changed(), 0);
    EXPECT_EQ(FDm.qLodvarsByCommand->RecordCount(), 3);
    holding = false;
    EXPECT_TRUE(takeOvers.WaitForChange(SeenWithinMs));
    QTest::qWait(Source().Script ? 300 : 1800);
    EXPECT_TRUE(takeOvers.Balanced());
    ExpectAsRead();
}

TEST_P(LiveQueries, AFailedReadIsMadeGoodAtTheNextChange) {
    TLiveQueries live(FDm, FLive);
    QSignalSpy failed(&live, &TLiveQueries::Failed);
    // The commands are read through either function: both fail.
    const QString functions =
        QStringLiteral("lodvar.tbl_fn_get_commands") +
        (GetParam().ById ? QStringLiteral(", ") + CommandsByIdFunction : QString());
    struct TGrantBack {
        QString Functions;
        ~TGrantBack() {
            TPgTestServer::Instance().ExecAsSuperuser(
                QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO lodvar_reader").arg(Functions));
        }
    } grantBack{functions};
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM lodvar_reader").arg(functions));
    Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (3, 3, '2026-11-02', '10:03', 'АРМ-Gamma', 200)");
    ASSERT_TRUE(failed.wait(SeenWithinMs));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("permission denied")));

    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO lodvar_reader").arg(functions));
    TReads reads(live);
    TTakeOvers takeOvers(live);
    Exec("UPDATE lodvar.lodset SET note = 'ще' WHERE id = 6");
    ASSERT_TRUE(takeOvers.WaitForChange(SeenWithinMs));
    QTest::qWait(Source().Script ? 300 : 1800);
    EXPECT_NE(reads.Asked().find("qCommands:full"), std::string::npos);
    ExpectAsRead();
}

INSTANTIATE_TEST_SUITE_P(Sources, LiveQueries, testing::ValuesIn(LiveCases),
                         [](const testing::TestParamInfo<TLiveCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
