// A session whose settings name a primary and its streaming standby: when the primary
// stops, the next read succeeds on the standby without an error and the live mode goes
// on there by polling; when the primary is back, nothing written is lost and the live
// mode sees new changes through the standby. A session that prefers the standby reads
// there from the start.
#include "PgSession.h"
#include "PgTestServer.h"
#include "data/uChangeDetection.h"
#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"
#include "platform/Exceptions.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int SeenWithinMs = 10000;

class DbStandby : public testing::Test {
protected:
    // Runs once for the whole suite. It installs the site script on the primary before the standby
    // is started, so the standby has the script too. That is why the failover test expects the
    // change log as the source on the standby.
    static void SetUpTestSuite() {
        TPgTestServer& server = TPgTestServer::Instance();
        server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("notify.sql")));
        server.StartStandby();
    }

    // Fixtures are reloaded and replayed on the standby before each test. The session then points
    // at the primary, with the standby as its further server. Local failover lets it move to the
    // standby once the primary stops. The 1 s interval and 100 ms coalescing keep every wait well
    // within SeenWithinMs.
    void SetUp() override {
        TPgTestServer& server = TPgTestServer::Instance();
        server.ReloadFixtures();
        server.WaitForStandby();
        server.PointAt(*FDm.cnn);
        FDm.cnn->SetFurtherServers({{server.Host(), server.StandbyPort()}});
        FDm.cnn->SetLocalFailover(true);
        FLive.SetInterval(1s);
        FLive.SetCoalesceDelay(100ms);
    }

    // Stops the live mode even when a test ended early on a failed ASSERT, so no service outlives
    // its test.
    void TearDown() override { FLive.Stop(); }

    // These strings are compared exactly with ServerInUse and the live status, which give the
    // server as host and port.
    static QString Primary() {
        return QStringLiteral("127.0.0.1:%1").arg(TPgTestServer::Instance().Port());
    }
    static QString Standby() {
        return QStringLiteral("127.0.0.1:%1").arg(TPgTestServer::Instance().StandbyPort());
    }

    // The commands of October and November, read anew.
    int CommandCount() {
        // Closing first makes Open ask the current server again. So this read is the one that
        // meets a stopped primary and moves to the standby.
        TDbQuery& q = *FDm.qCommands;
        q.Close();
        q.ParamByName(QStringLiteral("DateBegin"))
            .AsDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        q.ParamByName(QStringLiteral("DateEnd"))
            .AsDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
        q.Open();
        return q.RecordCount();
    }

    // Each write goes through its own superuser session, apart from FDm's connection, so the
    // service sees it as a change of another session.
    static void Exec(const char* sql) {
        TPgSession(TPgTestServer::Instance().SuperuserConnInfo()).Exec(sql);
    }

    TDMQueries FDm;
    TLiveChanges FLive;
};

TEST_F(DbStandby, WhenThePrimaryStopsTheSessionReadsOnTheStandbyAndLosesNothing) {
    TPgTestServer& server = TPgTestServer::Instance();
    // Its destructor starts the primary only when a query on it fails. A test that stopped before
    // StartPrimary thus leaves the server running for later tests. A test that got that far does
    // not start it twice.
    struct TPrimaryBack {
        ~TPrimaryBack() {
            if (QueryFails())
                TPgTestServer::Instance().StartPrimary();
        }
        static bool QueryFails() {
            try {
                TPgTestServer::Instance().QueryValueAsSuperuser(QStringLiteral("SELECT 1"));
                return false;
            } catch (const EDatabaseError&) {
                return true;
            }
        }
    } primaryBack;
    // The spy exists before the first read, so it counts the move to the primary on connecting and
    // the later move to the standby. That gives the two signals expected, with the second naming
    // the standby.
    QSignalSpy serverInUse(FDm.cnn, &TDbConnection::ServerInUseChanged);
    const int before = CommandCount();
    EXPECT_EQ(FDm.cnn->ServerInUse(), Primary());
    FLive.Start(FDm.cnn->Settings());
    QTRY_COMPARE_WITH_TIMEOUT(FLive.Status().State, TLiveStatus::TState::Listening, SeenWithinMs);
    EXPECT_EQ(FLive.Status().Server, Primary());

    // Command 60 on 5 November lies inside the October to November range, so the count grows by
    // exactly one. Waiting for the standby makes the row present there before the primary stops.
    Exec("INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
         "VALUES (60, 4, '2026-11-05', '12:00', 1)");
    server.WaitForStandby();
    // Made only after the replay, so it holds just the signals that follow the stop.
    QSignalSpy afterStop(&FLive, &TLiveChanges::Changed);
    server.StopPrimary();

    // The next read moves to the standby, without an error, and reads what was written.
    EXPECT_EQ(CommandCount(), before + 1);
    EXPECT_EQ(FDm.cnn->ServerInUse(), Standby());
    EXPECT_TRUE(FDm.cnn->ServerIsStandby());
    ASSERT_EQ(serverInUse.count(), 2);
    EXPECT_EQ(serverInUse.at(1).at(0).toString(), Standby());

    // The live mode goes on there by polling; it looks at everything once.
    QTRY_COMPARE_WITH_TIMEOUT(FLive.Status().State, TLiveStatus::TState::Polling, SeenWithinMs);
    EXPECT_EQ(FLive.Status().Server, Standby());
    EXPECT_TRUE(FLive.Status().Standby);
    EXPECT_EQ(FLive.Status().Source, TChangeSource::ChangeLog);
    // Any signal since the stop may be the one marked Everything, since a signal before it may
    // carry other changes.
    const auto everything = [&afterStop] {
        return std::any_of(afterStop.cbegin(), afterStop.cend(), [](const QList<QVariant>& s) {
            return s.at(0).value<TDbChanges>().Everything;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(everything(), SeenWithinMs);

    // The primary back: what is written there reaches the live mode through the standby.
    server.StartPrimary();
    // Made after the primary is back, so its first signal is the one for the lodset insert. That
    // signal names only command 60.
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (60, 1, '2026-11-05', '12:01', 'АРМ-Alpha', 10)");
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), SeenWithinMs);
    const TDbChanges seen = changed.at(0).at(0).value<TDbChanges>();
    ASSERT_EQ(seen.Commands.size(), 1u);
    EXPECT_EQ(seen.Commands[0].Id, 60);
    EXPECT_EQ(CommandCount(), before + 1);
    // Walks the rows that CommandCount read again to find command 60. Its bearing count is now 1
    // from the lodset insert.
    TDbQuery& commands = *FDm.qCommands;
    for (commands.First(); !commands.Eof(); commands.Next())
        if (commands.FieldByName(QStringLiteral("_id")).AsInteger() == 60) {
            EXPECT_EQ(commands.FieldByName(QStringLiteral("_lodvar_cnt")).AsLargeInt(), 1);
        }
}

// With prefer-standby the first connection goes to the standby, where the live mode polls instead
// of listening. The fixtures give 5 commands in the range on either server.
TEST_F(DbStandby, ASessionThatPrefersTheStandbyReadsAndPollsThere) {
    FDm.cnn->SetTargetSessionAttrs(QStringLiteral("prefer-standby"));
    EXPECT_EQ(CommandCount(), 5);
    EXPECT_EQ(FDm.cnn->ServerInUse(), Standby());
    FLive.Start(FDm.cnn->Settings());
    QTRY_COMPARE_WITH_TIMEOUT(FLive.Status().State, TLiveStatus::TState::Polling, SeenWithinMs);
    EXPECT_EQ(FLive.Status().Server, Standby());

    // Closing makes the next read connect again under the new attributes. Without it the
    // connection to the standby would stay in use.
    FDm.cnn->Close();
    FDm.cnn->SetTargetSessionAttrs(QStringLiteral("primary"));
    EXPECT_EQ(CommandCount(), 5);
    EXPECT_EQ(FDm.cnn->ServerInUse(), Primary());
}

// The guard reinstalls notify.sql at the end even after a failed ASSERT, because later tests rely
// on the site script being there.
TEST_F(DbStandby, WithoutTheSiteScriptAStandbySeesChangesByItsSnapshot) {
    TPgTestServer& server = TPgTestServer::Instance();
    struct TScriptBack {
        ~TScriptBack() {
            TPgTestServer::Instance().ExecFileAsSuperuser(
                TPgTestServer::DbFile(QStringLiteral("notify.sql")));
        }
    } scriptBack;
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("notify_remove.sql")));
    server.WaitForStandby();
    // A bare connection on the standby port, used by the detector directly without TLiveChanges.
    TDbConnection standby;
    server.PointAt(standby);
    standby.SetPortNumber(server.StandbyPort());
    const std::unique_ptr<TChangeDetector> detector = MakeChangeDetector(standby);
    ASSERT_EQ(detector->Source(), TChangeSource::Stamp);
    // Only the first Check reports Everything. The next one, with nothing written, reports no
    // change.
    EXPECT_TRUE(detector->Check(standby).Everything) << "the first look";
    EXPECT_TRUE(detector->Standby());
    EXPECT_FALSE(detector->Check(standby).Any());

    // The update is written on the primary. Once replayed, the stamp tells it only as Everything,
    // never as a single command.
    Exec("UPDATE lodvar.lodset SET note = 'на резервному' WHERE id = 1");
    server.WaitForStandby();
    EXPECT_TRUE(detector->Check(standby).Everything) << "an update, replayed";
}

} // namespace
