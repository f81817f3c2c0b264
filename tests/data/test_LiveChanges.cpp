// The live mode's change detection service on the test server, with and without the site
// script: changes of other sessions arrive on the caller's thread within the documented
// delay, bursts coalesce, polls spread, rows are fetched without waiting, a stopped or
// lost server never holds the caller's event loop, and stopping is immediate.
#include "ChangeSources.h"
#include "PgSession.h"
#include "PgTestServer.h"
#include "StoppedBackend.h"
#include "TestPorts.h"
#include "TimerLateness.h"
#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Waits are bounds on an event, never measured times. With the site script a change is
// told within the coalescing delay; with the stamp within a poll after the writer's
// counts arrive (the writers here end their sessions at once).
constexpr int SeenWithinMs = 5000;

// Midnight of the given day of 2026, the year of the fixtures' commands.
QDateTime Day(int month, int day) {
    return QDateTime(QDate(2026, month, day), QTime(0, 0));
}

// Every test runs once per entry of ChangeSources. GetParam().Script tells whether the site script
// (the change log) or the stamp is the source, and so which result is expected.
class LiveChanges : public testing::TestWithParam<TChangeSourceCase> {
protected:
    // The server is prepared for the case before FSettings points at it. FSettings only carries
    // the settings that Start is given.
    void SetUp() override {
        PrepareChangeSource(GetParam());
        TPgTestServer::Instance().PointAt(FSettings);
        FLive.SetInterval(1s);
        FLive.SetCoalesceDelay(100ms);
    }

    // Stopping first keeps the reload's own changes from being looked at by this test's service.
    // The reload gives the next test the fixtures again.
    void TearDown() override {
        FLive.Stop();
        TPgTestServer::Instance().ReloadFixtures();
    }

    // Starts the service and waits for its first look.
    void Start() {
        // Made before Start so the signal of the first look cannot be missed.
        QSignalSpy changed(&FLive, &TLiveChanges::Changed);
        FLive.Start(FSettings.Settings());
        ASSERT_TRUE(changed.wait(SeenWithinMs));
        EXPECT_TRUE(changed.at(0).at(0).value<TDbChanges>().Everything) << "the first look";
        // The stamp may see the fixtures' counts arrive once more.
        if (!GetParam().Script)
            changed.wait(1500);
        EXPECT_EQ(FLive.Status().State, TLiveStatus::TState::Listening);
        EXPECT_EQ(FLive.Status().Source,
                  GetParam().Script ? TChangeSource::ChangeLog : TChangeSource::Stamp);
        EXPECT_EQ(FLive.Status().Server,
                  QStringLiteral("127.0.0.1:%1").arg(TPgTestServer::Instance().Port()));
    }

    // What arrives until the first change is told, and shortly after.
    TDbChanges Arrived(QSignalSpy& changed) {
        TDbChanges all;
        if (changed.isEmpty() && !changed.wait(SeenWithinMs))
            return all;
        QTest::qWait(300);
        for (const QList<QVariant>& signal : changed)
            all.Add(signal.at(0).value<TDbChanges>());
        changed.clear();
        return all;
    }

    // Finds the service's own backend by its application name. With no such row toInt gives 0,
    // which the tests reject with ASSERT_NE.
    static int WorkerPid() {
        return TPgTestServer::Instance()
            .QueryValueAsSuperuser(QStringLiteral(
                "SELECT pid FROM pg_stat_activity WHERE application_name = 'Lodvar live'"))
            .toInt();
    }

    TDbConnection FSettings;
    TLiveChanges FLive;
};

TEST_P(LiveChanges, ChangesOfOtherSessionsArriveOnTheCallersThread) {
    Start();
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    // Command is the comset id that the changed row belongs to, for example command 4 for the
    // update of row 6. The change log must name exactly that command, while the stamp can only say
    // Everything.
    const struct {
        const char* Name;
        const char* Sql;
        int Command;
    } cases[] = {
        {"insert",
         "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)",
         2},
        {"update", "UPDATE lodvar.lodset SET lodvar = 46 WHERE id = 6", 4},
        {"delete", "DELETE FROM lodvar.lodset WHERE id = 4", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPgSession(TPgTestServer::Instance().SuperuserConnInfo()).Exec(c.Sql);
        const TDbChanges changes = Arrived(changed);
        if (GetParam().Script) {
            ASSERT_EQ(changes.Commands.size(), 1u);
            EXPECT_EQ(changes.Commands[0].Id, c.Command);
            EXPECT_FALSE(changes.Everything);
        } else {
            EXPECT_TRUE(changes.Everything);
        }
        // The stamp may tell the writer's counts once more.
        QTest::qWait(GetParam().Script ? 0 : 1500);
        changed.clear();
    }
}

TEST_P(LiveChanges, ABurstOfChangesIsToldInOneOrTwoSignals) {
    // Uses the default delay instead of 100 ms, so that all forty transactions fall within one
    // coalescing window.
    FLive.SetCoalesceDelay(TLiveChanges::DefaultCoalesceDelay);
    Start();
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    // Forty transactions (forty notifications) sent at once, so that they make a burst
    // however busy the machine is.
    QByteArray burst;
    // Even i updates row 1 and odd i updates row 6. The burst therefore touches just commands 1
    // and 4, which are the two commands, with their dates, expected after merging.
    for (int i = 0; i < 40; ++i)
        burst +=
            QStringLiteral("BEGIN; UPDATE lodvar.lodset SET note = '%1' WHERE id = %2; COMMIT; ")
                .arg(i)
                .arg(i % 2 == 0 ? 1 : 6)
                .toUtf8();
    TPgSession(TPgTestServer::Instance().SuperuserConnInfo()).Exec(burst.constData());
    ASSERT_TRUE(changed.wait(SeenWithinMs));
    QTest::qWait(GetParam().Script ? 500 : 1500);
    // The stamp may tell the writer's counts once more, so it is allowed one signal more than the
    // script.
    EXPECT_LE(changed.count(), GetParam().Script ? 2 : 3);
    TDbChanges all;
    for (const QList<QVariant>& signal : changed)
        all.Add(signal.at(0).value<TDbChanges>());
    if (GetParam().Script) {
        const std::vector<TDbChangedCommand> both = {{1, QDate(2026, 11, 1), false},
                                                     {4, QDate(2026, 11, 3), false}};
        EXPECT_EQ(all.Commands, both);
    } else {
        EXPECT_TRUE(all.Everything);
    }
}

// The older transaction begins and writes before the newer one but commits last. Its change must
// still be told after the service has already looked past the newer one.
TEST_P(LiveChanges, AnOlderTransactionThatCommitsLaterArrives) {
    Start();
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    const QByteArray info = TPgTestServer::Instance().SuperuserConnInfo();
    std::optional<TPgSession> older(info);
    std::optional<TPgSession> newer(info);
    older->Exec("BEGIN; UPDATE lodvar.lodset SET lodvar = 47 WHERE id = 1");
    newer->Send("UPDATE lodvar.lodset SET lodvar = 91 WHERE id = 5");
    // Without the script the newer write is finished and its session ended before the pause, so
    // its counts arrive first. With the script it is waited for only after the older commit.
    if (!GetParam().Script) {
        newer->Wait();
        newer.reset();
    }
    QTest::qWait(2500); // the service looks at least once in between
    // Only what arrives after the older commit is checked.
    changed.clear();
    older->Exec("COMMIT");
    older.reset();
    if (newer)
        newer->Wait();
    newer.reset();
    const TDbChanges after = Arrived(changed);
    if (GetParam().Script) {
        ASSERT_FALSE(after.Commands.empty());
        EXPECT_EQ(after.Commands[0].Id, 1) << "the older transaction's command";
    } else {
        EXPECT_TRUE(after.Everything);
    }
}

// Fetch runs the query's request on the service's worker and calls back later in the context's
// thread. Adopt reports Changed because the query had no rows yet, and the session's own
// connection stays unopened.
TEST_P(LiveChanges, RowsAreFetchedOnTheWorkerAndHandedBack) {
    Start();
    TDMQueries dm;
    TPgTestServer::Instance().PointAt(*dm.cnn);
    TDbQuery& commands = *dm.qCommands;
    commands.ParamByName(QStringLiteral("DateBegin")).AsDateTime(Day(10, 1));
    commands.ParamByName(QStringLiteral("DateEnd")).AsDateTime(Day(11, 30));
    QObject context;
    std::optional<TDbFetchOutcome> got;
    FLive.Fetch(commands.FetchRequest(), &context,
                [&got](TDbFetchOutcome& outcome) { got = std::move(outcome); });
    EXPECT_FALSE(got) << "never answered within the call";
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), SeenWithinMs);
    ASSERT_EQ(got->Error, QString());
    EXPECT_EQ(commands.Adopt(std::move(got->Rows)), TTakeOver::Changed);
    EXPECT_EQ(commands.RecordCount(), 5);
    EXPECT_FALSE(dm.cnn->Connected()) << "the session's connection was not used";

    // A failed fetch says why; a context that is gone hears nothing.
    TDbFetchRequest wrong = commands.FetchRequest();
    wrong.Statement = "SELECT * FROM lodvar.no_such_table";
    wrong.Values.clear();
    std::optional<QString> error;
    FLive.Fetch(wrong, &context, [&error](TDbFetchOutcome& o) { error = o.Error; });
    bool heard = false;
    {
        QObject gone;
        FLive.Fetch(commands.FetchRequest(), &gone, [&heard](TDbFetchOutcome&) { heard = true; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), SeenWithinMs);
    EXPECT_TRUE(error->contains(QStringLiteral("no_such_table"))) << error->toStdString();
    QTest::qWait(300);
    EXPECT_FALSE(heard);
}

TEST_P(LiveChanges, AStoppedBackendNeverHoldsTheCallersEventLoop) {
    Start();
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    QSignalSpy status(&FLive, &TLiveChanges::StatusChanged);
    const int pid = WorkerPid();
    ASSERT_NE(pid, 0);
    qint64 latest = 0;
    {
        // The worker's backend is stopped for up to 30 s while inside this scope. The service must
        // turn to Waiting within 8 s, the caller's timers must keep their time, and nothing may be
        // told. Leaving the scope resumes the backend.
        const TStoppedBackend stopped(pid, 30s);
        TPgSession(TPgTestServer::Instance().SuperuserConnInfo())
            .Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
                  "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)");
        TTimerLateness lateness;
        QTRY_COMPARE_WITH_TIMEOUT(FLive.Status().State, TLiveStatus::TState::Waiting, 8000);
        lateness.Stop();
        latest = lateness.LatestMs();
        EXPECT_TRUE(changed.isEmpty()) << "nothing arrives from a stopped server";
    }
    EXPECT_LT(latest, TTimerLateness::HeldMs) << "the caller's timer fired late";
    // Resumed: the waiting ends and what changed meanwhile arrives.
    QTRY_COMPARE_WITH_TIMEOUT(FLive.Status().State, TLiveStatus::TState::Listening, SeenWithinMs);
    EXPECT_TRUE(Arrived(changed).Any());
}

TEST_P(LiveChanges, StoppingNeverWaitsForTheServer) {
    Start();
    // The backend is held while a look is under way, yet Stop must return within 1 s and report
    // Stopped.
    const TStoppedBackend stopped(WorkerPid(), 30s);
    QTest::qWait(1500); // a look is under way and waits
    QElapsedTimer clock;
    clock.start();
    FLive.Stop();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(FLive.Status().State, TLiveStatus::TState::Stopped);
}

TEST_P(LiveChanges, ALostConnectionIsMadeAgainAndEverythingLookedAtOnce) {
    Start();
    QSignalSpy changed(&FLive, &TLiveChanges::Changed);
    // Changes in the gap may be missed, so after connecting again the service tells Everything
    // once and then listens again.
    TPgTestServer::Instance().TerminateBackend(WorkerPid());
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 8000);
    EXPECT_TRUE(changed.at(0).at(0).value<TDbChanges>().Everything);
    EXPECT_EQ(FLive.Status().State, TLiveStatus::TState::Listening);
}

INSTANTIATE_TEST_SUITE_P(Sources, LiveChanges, testing::ValuesIn(ChangeSources), ChangeSourceName);

TEST(LiveChangesAlone, AnUnreachableServerIsWaitedForWithoutAnyChange) {
    // Connections to this port are refused. The service waits with the refusal in its status,
    // tells no change, and still stops within 1 s.
    const TRefusingPort dead;
    TDbConnection settings;
    TPgTestServer::Instance().PointAt(settings);
    settings.SetPortNumber(dead.Port());
    TLiveChanges live;
    QSignalSpy changed(&live, &TLiveChanges::Changed);
    live.Start(settings.Settings());
    QTRY_COMPARE_WITH_TIMEOUT(live.Status().State, TLiveStatus::TState::Waiting, 5000);
    EXPECT_TRUE(live.Status().Error.contains(QStringLiteral("Connection refused")))
        << live.Status().Error.toStdString();
    EXPECT_TRUE(changed.isEmpty());
    QElapsedTimer clock;
    clock.start();
    live.Stop();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(LiveChangesAlone, PollsSpreadByAQuarterEitherWay) {
    // A fixed seed makes the 1000 draws repeat. With 10 s and a quarter either way they lie in
    // 7500 to 12500 ms. The checks below 8000 and above 12000 show that the draws reach near both
    // ends.
    QRandomGenerator random(20261101);
    qint64 low = 1000000;
    qint64 high = 0;
    for (int i = 0; i < 1000; ++i) {
        const qint64 delay = JitteredDelay(10s, 0.25, random).count();
        low = std::min(low, delay);
        high = std::max(high, delay);
    }
    EXPECT_GE(low, 7500);
    EXPECT_LE(high, 12500);
    // Spread over the range, not bunched around the interval.
    EXPECT_LT(low, 8000);
    EXPECT_GT(high, 12000);
}

} // namespace
