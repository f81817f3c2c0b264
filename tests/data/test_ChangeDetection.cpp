// Change detection on the test server, with the site script's change log and with the
// fallback stamp: inserts, updates and deletes by other sessions are seen within the
// documented delay, an older transaction that commits after a newer one is seen, a
// quiet database stays quiet, and what the log cannot tell apart reads as everything.
#include "ChangeSources.h"
#include "PgSession.h"
#include "PgTestServer.h"
#include "data/uChangeDetection.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"

#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// The stamp follows the server's counts, which a writer reports when it ends its session
// at the latest (db/README.md); the writers here end theirs right after their commit.
constexpr auto SeenWithin = 5s;

class ChangeDetection : public testing::TestWithParam<TChangeSourceCase> {
protected:
    void SetUp() override {
        PrepareChangeSource(GetParam());
        TPgTestServer::Instance().PointAt(FCnn);
        FDetector = MakeChangeDetector(FCnn);
        ASSERT_EQ(FDetector->Source(),
                  GetParam().Script ? TChangeSource::ChangeLog : TChangeSource::Stamp);
        ASSERT_TRUE(FDetector->Check(FCnn).Everything) << "the first look";
    }

    void TearDown() override { TPgTestServer::Instance().ReloadFixtures(); }

    static QByteArray ConnInfo() { return TPgTestServer::Instance().SuperuserConnInfo(); }

    // Looks until something is seen or the bound has passed.
    TDbChanges LookUntilSeen() {
        const auto end = std::chrono::steady_clock::now() + SeenWithin;
        TDbChanges changes;
        do {
            changes.Add(FDetector->Check(FCnn));
            if (changes.Any())
                return changes;
            QThread::msleep(50);
        } while (std::chrono::steady_clock::now() < end);
        return changes;
    }

    // Nothing more is seen for a while. The stamp may see one change twice (first by its
    // id, then by the counts its writer reports when it ends its session): that second
    // look is taken first.
    void ExpectQuiet() {
        if (!GetParam().Script) {
            QThread::msleep(300);
            FDetector->Check(FCnn);
        }
        for (int look = 0; look < 5; ++look) {
            const TDbChanges changes = FDetector->Check(FCnn);
            EXPECT_FALSE(changes.Any()) << "look " << look;
            QThread::msleep(100);
        }
    }

    TDbConnection FCnn;
    std::unique_ptr<TChangeDetector> FDetector;
};

struct TChangeCase {
    const char* Name;
    const char* Sql;
    std::vector<TDbChangedCommand> Logged; // empty: the log says "everything"
};

const TChangeCase ChangeCases[] = {
    {"bearing inserted",
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)",
     {{2, QDate(2026, 11, 1), false}}},
    {"bearing updated",
     "UPDATE lodvar.lodset SET lodvar = 46 WHERE id = 1",
     {{1, QDate(2026, 11, 1), false}}},
    {"bearing deleted", "DELETE FROM lodvar.lodset WHERE id = 4", {{3, QDate(2026, 11, 2), false}}},
    {"bearings of two commands",
     "UPDATE lodvar.lodset SET note = 'x' WHERE id IN (1, 6)",
     {{1, QDate(2026, 11, 1), false}, {4, QDate(2026, 11, 3), false}}},
    {"command moved to another day",
     "UPDATE lodvar.comset SET date = '2026-11-20' WHERE id = 5",
     {{5, QDate(2026, 10, 15), true}, {5, QDate(2026, 11, 20), true}}},
    {"command deleted", "DELETE FROM lodvar.comset WHERE id = 5", {{5, QDate(2026, 11, 20), true}}},
    {"workstation renamed", "UPDATE lodvar.arms SET name = 'АРМ-А' WHERE id = 1", {}},
    {"bearings emptied", "TRUNCATE lodvar.lodset", {}},
};

TEST_P(ChangeDetection, ChangesOfAnotherSessionAreSeen) {
    for (const TChangeCase& c : ChangeCases) {
        SCOPED_TRACE(c.Name);
        TPgSession(ConnInfo()).Exec(c.Sql);
        const TDbChanges changes = LookUntilSeen();
        if (GetParam().Script && !c.Logged.empty()) {
            EXPECT_FALSE(changes.Everything);
            EXPECT_EQ(changes.Commands, c.Logged);
        } else {
            EXPECT_TRUE(changes.Everything);
        }
        ExpectQuiet();
    }
}

TEST_P(ChangeDetection, AnOlderTransactionThatCommitsLaterIsSeen) {
    std::optional<TPgSession> older(ConnInfo());
    std::optional<TPgSession> newer(ConnInfo());
    older->Exec("BEGIN; UPDATE lodvar.lodset SET lodvar = 47 WHERE id = 1");
    // The newer one changes another row of the same table and commits (with the change
    // log it waits for the older one: versions follow commit order).
    newer->Send("UPDATE lodvar.lodset SET lodvar = 91 WHERE id = 5");
    QThread::msleep(200);
    if (GetParam().Script) {
        EXPECT_FALSE(newer->Answered()) << "the newer writer waits for the older one";
        ExpectQuiet();
    } else {
        newer->Wait();
        newer.reset();
        EXPECT_TRUE(LookUntilSeen().Everything) << "the newer commit";
        ExpectQuiet();
    }

    older->Exec("COMMIT");
    older.reset();
    if (newer) {
        newer->Wait();
        newer.reset();
    }
    const TDbChanges after = LookUntilSeen();
    if (GetParam().Script) {
        EXPECT_FALSE(after.Everything);
        const std::vector<TDbChangedCommand> expected = {{1, QDate(2026, 11, 1), false},
                                                         {3, QDate(2026, 11, 2), false}};
        EXPECT_EQ(after.Commands, expected);
    } else {
        EXPECT_TRUE(after.Everything) << "the older commit";
    }
    ExpectQuiet();
}

TEST_P(ChangeDetection, ReadsAndEmptyStatementsChangeNothing) {
    {
        TPgSession other(ConnInfo());
        other.Exec("SELECT count(*) FROM lodvar.lodset");
        other.Exec("UPDATE lodvar.lodset SET note = 'none' WHERE id < 0");
        other.Exec("BEGIN; UPDATE lodvar.lodset SET note = 'undone' WHERE id = 1; ROLLBACK");
    }
    // The server counts a rolled-back update too: the stamp may see it once.
    ExpectQuiet();
}

INSTANTIATE_TEST_SUITE_P(Sources, ChangeDetection, testing::ValuesIn(ChangeSources),
                         ChangeSourceName);

class ChangeLog : public testing::Test {
protected:
    void SetUp() override {
        TPgTestServer& server = TPgTestServer::Instance();
        server.ReloadFixtures();
        server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("notify.sql")));
        server.PointAt(FCnn);
    }
    void TearDown() override {
        TPgTestServer::Instance().ExecAsSuperuser(
            QStringLiteral("GRANT SELECT ON lodvar.change_log TO lodvar_reader"));
        TPgTestServer::Instance().ReloadFixtures();
    }

    static void Exec(const char* sql) {
        TPgTestServer::Instance().ExecAsSuperuser(QString::fromUtf8(sql));
    }

    TDbConnection FCnn;
};

TEST_F(ChangeLog, WhatTheLogCannotTellApartReadsAsEverything) {
    const struct {
        const char* Name;
        const char* Sql;
    } cases[] = {
        {"more statements than one look reads",
         "DO $$ BEGIN FOR i IN 1..501 LOOP "
         "UPDATE lodvar.lodset SET note = i::text WHERE id = 1; END LOOP; END $$"},
        {"entries after the last version seen were pruned",
         "UPDATE lodvar.lodset SET note = 'a' WHERE id = 1; "
         "UPDATE lodvar.lodset SET note = 'b' WHERE id = 1; "
         "DELETE FROM lodvar.change_log WHERE version < (SELECT max(version) FROM "
         "lodvar.change_log)"},
        {"the log went back", "DELETE FROM lodvar.change_log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TChangeDetector> detector = MakeChangeDetector(FCnn);
        detector->Check(FCnn);
        Exec("UPDATE lodvar.lodset SET note = 'seen' WHERE id = 2");
        ASSERT_FALSE(detector->Check(FCnn).Everything);
        Exec(c.Sql);
        EXPECT_TRUE(detector->Check(FCnn).Everything);
        EXPECT_FALSE(detector->Check(FCnn).Any()) << "and the look after is quiet";
    }
}

TEST_F(ChangeLog, ALogTheLoginMayNotReadLeavesTheStamp) {
    Exec("REVOKE SELECT ON lodvar.change_log FROM lodvar_reader");
    EXPECT_EQ(MakeChangeDetector(FCnn)->Source(), TChangeSource::Stamp);
}

TEST_F(ChangeLog, AnUnreachableServerRaises) {
    TDbConnection nowhere;
    TPgTestServer::Instance().PointAt(nowhere);
    nowhere.SetPassword(QStringLiteral("wrong"));
    EXPECT_THROW(MakeChangeDetector(nowhere), EDatabaseError);
    const std::unique_ptr<TChangeDetector> detector = MakeChangeDetector(FCnn);
    FCnn.Close();
    FCnn.SetPassword(QStringLiteral("wrong"));
    EXPECT_THROW(detector->Check(FCnn), EDatabaseError);
}

} // namespace
