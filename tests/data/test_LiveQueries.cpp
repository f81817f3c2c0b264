// The session's grid queries kept in step by the live mode, with and without the site
// script: after each change of another session the queries hold what a fresh read gives,
// the current command stays current, and with the change log only what changed is read
// (a few commands, the bearings of the command they belong to), nothing for other days.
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

class LiveQueries : public testing::TestWithParam<TChangeSourceCase> {
protected:
    void SetUp() override {
        PrepareChangeSource(GetParam());
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        Open(FDm);
        FLive.SetInterval(1s);
        FLive.SetCoalesceDelay(100ms);
        QSignalSpy first(&FLive, &TLiveChanges::Changed);
        FLive.Start(FDm.cnn->Settings());
        ASSERT_TRUE(first.wait(SeenWithinMs));
        // The first look reads everything shown: it reads as before.
        QTest::qWait(GetParam().Script ? 300 : 1800);
    }

    void TearDown() override {
        FLive.Stop();
        TPgTestServer::Instance().ReloadFixtures();
    }

    // The commands of October and November, command 1 current, its bearings and fixes.
    static void Open(TDMQueries& dm) {
        dm.qCommands->ParamByName(QStringLiteral("DateBegin"))
            .AsDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        dm.qCommands->ParamByName(QStringLiteral("DateEnd"))
            .AsDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
        dm.qCommands->Open();
        for (dm.qCommands->First(); !dm.qCommands->Eof(); dm.qCommands->Next())
            if (dm.qCommands->FieldByName(QStringLiteral("_id")).AsInteger() == 1)
                break;
        for (TDbQuery* detail : {dm.qLodvarsByCommand, dm.qIntersections}) {
            detail->ParamByName(QStringLiteral("command_id")).AsInteger(1);
            detail->Open();
        }
    }

    // Each query holds what a fresh read gives now.
    void ExpectAsRead() {
        TDMQueries fresh;
        TPgTestServer::Instance().PointAt(*fresh.cnn);
        Open(fresh);
        for (const auto& [held, read] : {std::pair{FDm.qCommands, fresh.qCommands},
                                         std::pair{FDm.qLodvarsByCommand, fresh.qLodvarsByCommand},
                                         std::pair{FDm.qIntersections, fresh.qIntersections}})
            EXPECT_TRUE(held->Rows() == read->Rows()) << held->objectName().toStdString();
        EXPECT_EQ(FDm.qCommands->FieldByName(QStringLiteral("_id")).AsInteger(), 1)
            << "the current command stays current";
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
    {"bearing of a day not shown",
     "INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
     "VALUES (7, 4, '2026-12-24', '12:00', 1); "
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (7, 1, '2026-12-24', '12:01', 'АРМ-Alpha', 10)",
     "", false},
};

TEST_P(LiveQueries, AfterEachChangeTheQueriesHoldWhatAFreshReadGives) {
    TLiveQueries live(FDm, FLive);
    QSignalSpy applied(&live, &TLiveQueries::Applied);
    QSignalSpy failed(&live, &TLiveQueries::Failed);
    for (const TChangeCase& c : ChangeCases) {
        SCOPED_TRACE(c.Name);
        TReads reads(live);
        applied.clear();
        QSignalSpy changed(&FLive, &TLiveChanges::Changed);
        Exec(c.Sql);
        ASSERT_TRUE(changed.wait(SeenWithinMs));
        if (c.Applied) {
            EXPECT_TRUE(applied.wait(SeenWithinMs));
        }
        // Reads still on their way, and a second look of the stamp.
        QTest::qWait(GetParam().Script ? 300 : 1800);
        EXPECT_EQ(!applied.isEmpty(), c.Applied);
        if (GetParam().Script) {
            EXPECT_EQ(reads.Asked(), c.Reads);
        }
        ExpectAsRead();
    }
    EXPECT_TRUE(failed.isEmpty());
}

TEST_P(LiveQueries, AFailedReadIsMadeGoodAtTheNextChange) {
    TLiveQueries live(FDm, FLive);
    QSignalSpy failed(&live, &TLiveQueries::Failed);
    struct TGrantBack {
        ~TGrantBack() {
            TPgTestServer::Instance().ExecAsSuperuser(QStringLiteral(
                "GRANT EXECUTE ON FUNCTION lodvar.tbl_fn_get_commands TO lodvar_reader"));
        }
    } grantBack;
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("REVOKE EXECUTE ON FUNCTION lodvar.tbl_fn_get_commands FROM lodvar_reader"));
    Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (3, 3, '2026-11-02', '10:03', 'АРМ-Gamma', 200)");
    ASSERT_TRUE(failed.wait(SeenWithinMs));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("permission denied")));

    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("GRANT EXECUTE ON FUNCTION lodvar.tbl_fn_get_commands TO lodvar_reader"));
    TReads reads(live);
    QSignalSpy applied(&live, &TLiveQueries::Applied);
    Exec("UPDATE lodvar.lodset SET note = 'ще' WHERE id = 6");
    ASSERT_TRUE(applied.wait(SeenWithinMs));
    QTest::qWait(GetParam().Script ? 300 : 1800);
    EXPECT_NE(reads.Asked().find("qCommands:full"), std::string::npos);
    ExpectAsRead();
}

INSTANTIATE_TEST_SUITE_P(Sources, LiveQueries, testing::ValuesIn(ChangeSources), ChangeSourceName);

} // namespace
