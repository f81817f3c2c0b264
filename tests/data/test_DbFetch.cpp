// Rows read elsewhere and taken over by a query: a fetch run on a thread of its own is
// what Open gives, a late answer never replaces newer rows, and a few re-read rows go in
// place of the old ones (or say that they have no place).
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// The window bound into every commands query as DateBegin and DateEnd; the merge case that moves
// command 5 to 2027-01-01 puts it past RangeEnd, which is why it leaves the query.
const QDateTime RangeBegin(QDate(2026, 10, 1), QTime(0, 0));
const QDateTime RangeEnd(QDate(2026, 11, 30), QTime(0, 0));

class DbFetch : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        // Fixtures are reloaded before and after each test, so rows changed through Exec never
        // reach the next test.
        TPgTestServer::Instance().ReloadFixtures();
        // A new TDMQueries per test means no query holds rows or remembers a load from an earlier
        // test.
        FDm = std::make_unique<TDMQueries>();
        TPgTestServer::Instance().PointAt(*FDm->cnn);
        // FetchRequest().Run takes its connection as an argument, so every fetch here runs on
        // FWorker rather than on the cnn the queries Open with.
        TPgTestServer::Instance().PointAt(FWorker);
        // Only FDm's qCommands gets the range here; any other TDMQueries must have SetRange called
        // on it, as FreshCommands and the Open comparison do.
        SetRange(*FDm->qCommands);
    }

    void TearDown() override { TPgTestServer::Instance().ReloadFixtures(); }

    static void SetRange(TDbQuery& q) {
        q.ParamByName(QStringLiteral("DateBegin")).AsDateTime(RangeBegin);
        q.ParamByName(QStringLiteral("DateEnd")).AsDateTime(RangeEnd);
    }

    // The commands of the range as a fresh query reads them now.
    TDbRowSet FreshCommands() {
        // A separate set of queries read through FWorker gives a baseline that shares no state
        // with FDm and sees every Exec done so far.
        TDMQueries fresh;
        SetRange(*fresh.qCommands);
        return std::move(fresh.qCommands->FetchRequest().Run(FWorker).Rows);
    }

    // The commands of the given ids as the statement returns them, for a merge.
    TDbFetched CommandsOf(const QString& ids) {
        // Starting from the query's own request keeps the Values already bound for $1 to $3; $4 is
        // appended as a Postgres array literal such as "{1,3}", so the statement returns just
        // those commands.
        TDbFetchRequest request = FDm->qCommands->FetchRequest();
        request.Statement = "SELECT * FROM lodvar.tbl_fn_get_commands($1, $2, $3) "
                            "WHERE _id = ANY($4::int[])";
        request.Values.push_back(ids.toUtf8());
        return request.Run(FWorker);
    }

    // A copy of the rows the query holds.
    static TDbRowSet Held(const TDbQuery& q) {
        // References to each held row, in order, are composed into a row set of its own, so the
        // snapshot can still be compared with == after later Close, Open or merges.
        std::vector<TDbRowSet::TRowRef> rows;
        for (int row = 0; row < q.Rows().RowCount(); ++row)
            rows.push_back({&q.Rows(), row});
        return TDbRowSet::Compose(rows, q.Rows().ColumnCount());
    }

    QList<int> Ids(TDbQuery& q) {
        QList<int> ids;
        // This walk moves the current row, so RecNo checks must come before any call to Ids.
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("_id")).AsInteger();
        return ids;
    }

    static void Exec(const char* sql) {
        // The change runs through the test server rather than through cnn or FWorker, as another
        // session's change would.
        TPgTestServer::Instance().ExecAsSuperuser(QString::fromUtf8(sql));
    }

    std::unique_ptr<TDMQueries> FDm;
    TDbConnection FWorker; // the connection of the "other thread"
};

TEST_F(DbFetch, AFetchOnAnotherThreadOpensTheQueryAsOpenWould) {
    TDbQuery& q = *FDm->qCommands;
    const TDbFetchRequest request = q.FetchRequest();
    TDbFetched fetched;
    // Only Run happens on the worker thread; join comes before Adopt, so fetched is fully written
    // before the main thread reads it.
    std::thread worker([&] { fetched = request.Run(FWorker); });
    worker.join();

    QSignalSpy changed(&q, &TDbQuery::DataSetChanged);
    // Rows adopted into a query that was never opened count as Changed, emit DataSetChanged once
    // and leave the query active, as Open would.
    EXPECT_EQ(q.Adopt(std::move(fetched)), TTakeOver::Changed);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(Ids(q), (QList<int>{4, 3, 2, 1, 5}));
    EXPECT_EQ(q.FieldByName(QStringLiteral("_lodvar_cnt")).AsLargeInt(), 0);

    TDMQueries opened;
    TPgTestServer::Instance().PointAt(*opened.cnn);
    SetRange(*opened.qCommands);
    opened.qCommands->Open();
    // Both the ids and their order (4, 3, 2, 1, 5) must match what Open reads.
    EXPECT_EQ(Ids(*opened.qCommands), Ids(q));
}

TEST_F(DbFetch, TheSameRowsAgainChangeNothingAndSayNothing) {
    TDbQuery& q = *FDm->qCommands;
    q.Open();
    // Row 2 is command 2; RecNo is still 2 after both calls, so an Unchanged outcome leaves the
    // cursor where it was.
    q.MoveTo(2);
    QSignalSpy changed(&q, &TDbQuery::DataSetChanged);
    EXPECT_EQ(q.Adopt(q.FetchRequest().Run(FWorker)), TTakeOver::Unchanged);
    EXPECT_EQ(q.MergeRows(CommandsOf(QStringLiteral("{1,3}")), QStringLiteral("_id"), {"1", "3"}),
              TTakeOver::Unchanged);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(q.RecNo(), 2);
}

TEST_F(DbFetch, RowsFetchedBeforeTheLastLoadAreRefused) {
    TDbQuery& q = *FDm->qCommands;
    q.Open();
    // One request is run twice: early stays as evidence of the older rows, earlyAgain is what gets
    // adopted.
    const TDbFetchRequest before = q.FetchRequest();
    const TDbFetched early = before.Run(FWorker);
    TDbFetched earlyAgain = before.Run(FWorker);
    // The merge rows are also read before the insert and the reload, so they are older than the
    // newer rows as well.
    TDbFetched merge = CommandsOf(QStringLiteral("{2}"));

    Exec("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)");
    // The operator reloads: newer rows than the ones still on their way.
    q.Close();
    q.Open();
    const TDbRowSet newer = Held(q);
    EXPECT_EQ(q.Adopt(TDbFetched(std::move(earlyAgain))), TTakeOver::Stale);
    EXPECT_EQ(q.MergeRows(merge, QStringLiteral("_id"), {"2"}), TTakeOver::Stale);
    // Both refusals left the held rows exactly as the reload read them.
    EXPECT_TRUE(q.Rows() == newer);
    // The insert gave command 2 a bearing, so the early rows really differ and the Stale outcome
    // is what kept them out.
    EXPECT_FALSE(early.Rows == newer) << "the early rows were older indeed";

    // A request made while the query was closed opens it, unless it was opened since.
    q.Close();
    // The request is made while the query is closed, but Open follows before the adoption, so Open
    // is the newer load and the fetched rows are refused.
    TDbFetched whileClosed = q.FetchRequest().Run(FWorker);
    q.Open();
    EXPECT_EQ(q.Adopt(std::move(whileClosed)), TTakeOver::Stale);
}

struct TMergeCase {
    const char* Name;
    const char* Change;  // by another session
    const char* Ids;     // re-read
    TTakeOver Outcome;   // of the merge
    QList<int> IdsAfter; // of the query
};

// A merge replaces or drops only rows whose key is already held: command 6 is new in the range but
// was never held, so its row is reported NotInView and the ids stay the same.
const TMergeCase MergeCases[] = {
    {"bearing added to a command without any",
     "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
     "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)",
     "{2}",
     TTakeOver::Changed,
     {4, 3, 2, 1, 5}},
    {"command removed with its bearings",
     "DELETE FROM lodvar.lodset WHERE id_comset = 3; DELETE FROM lodvar.comset WHERE id = 3",
     "{3}",
     TTakeOver::Changed,
     {4, 2, 1, 5}},
    {"note of two commands changed",
     "UPDATE lodvar.comset SET note = 'нова' WHERE id IN (1, 4)",
     "{1,4}",
     TTakeOver::Changed,
     {4, 3, 2, 1, 5}},
    {"command moved out of the range",
     "UPDATE lodvar.comset SET date = '2027-01-01' WHERE id = 5",
     "{5}",
     TTakeOver::Changed,
     {4, 3, 2, 1}},
    {"new command in the range",
     "INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
     "VALUES (6, 4, '2026-11-02', '12:00', 2)",
     "{6}",
     TTakeOver::NotInView,
     {4, 3, 2, 1, 5}},
};

class DbMerge : public DbFetch, public testing::WithParamInterface<TMergeCase> {};

TEST_P(DbMerge, ReReadRowsGoInPlaceOfTheOldOnes) {
    const TMergeCase& c = GetParam();
    TDbQuery& q = *FDm->qCommands;
    q.Open();
    // Row 1 is command 3, the one the delete case removes.
    q.MoveTo(1); // command 3
    const TDbRowSet before = Held(q);
    Exec(c.Change);

    QSignalSpy changed(&q, &TDbQuery::DataSetChanged);
    // "{1,4}" loses its braces and is split into the keys "1" and "4", while the whole literal
    // goes to CommandsOf for $4.
    const QStringList ids = QString::fromLatin1(c.Ids).mid(1).chopped(1).split(QLatin1Char(','));
    std::vector<QByteArray> keys;
    for (const QString& id : ids)
        keys.push_back(id.toLatin1());
    EXPECT_EQ(q.MergeRows(CommandsOf(QString::fromLatin1(c.Ids)), QStringLiteral("_id"), keys),
              c.Outcome);
    EXPECT_EQ(Ids(q), c.IdsAfter);
    if (c.Outcome == TTakeOver::Changed) {
        EXPECT_EQ(changed.count(), 1);
        // After a Changed merge the held rows must equal a full reload's rows, so deleted commands
        // and command 5, once it leaves the range, are gone.
        EXPECT_TRUE(q.Rows() == FreshCommands()) << "the merged rows are what a reload reads";
    } else {
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(q.Rows() == before) << "nothing was changed";
    }
}

// Spaces become underscores because googletest accepts only letters, digits and underscores in
// parameter names.
INSTANTIATE_TEST_SUITE_P(Changes, DbMerge, testing::ValuesIn(MergeCases),
                         [](const testing::TestParamInfo<TMergeCase>& info) {
                             QString name = QString::fromLatin1(info.param.Name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

TEST_F(DbFetch, MergesInARowEachGiveWhatAReloadReads) {
    TDbQuery& q = *FDm->qCommands;
    q.Open();
    // Replacing rows keeps every row in its place, dropping one does not: each merge
    // must find the rows the one before left.
    const struct {
        const char* Change;
        const char* Ids;
    } steps[] = {
        {"UPDATE lodvar.comset SET note = 'перша' WHERE id = 1", "{1}"},
        {"INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (2, 1, '2026-11-01', '09:05', 'АРМ-Alpha', 10)",
         "{2}"},
        {"DELETE FROM lodvar.lodset WHERE id_comset = 3; DELETE FROM lodvar.comset WHERE id = 3",
         "{3}"},
        {"UPDATE lodvar.comset SET note = 'друга' WHERE id IN (5, 4)", "{5,4}"},
    };
    // The steps run on the same query without a reload, so the delete of command 3 moves every
    // later row, and the last step has to find commands 5 and 4 at their new places.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        Exec(step.Change);
        std::vector<QByteArray> keys;
        for (const QString& id :
             QString::fromLatin1(step.Ids).mid(1).chopped(1).split(QLatin1Char(',')))
            keys.push_back(id.toLatin1());
        EXPECT_EQ(
            q.MergeRows(CommandsOf(QString::fromLatin1(step.Ids)), QStringLiteral("_id"), keys),
            TTakeOver::Changed);
        EXPECT_TRUE(q.Rows() == FreshCommands());
    }
}

TEST_F(DbFetch, TheCurrentRowStaysOnItsKey) {
    TDbQuery& q = *FDm->qCommands;
    q.Open();
    q.MoveTo(2); // command 2, after 4 and 3
    Exec("DELETE FROM lodvar.lodset WHERE id_comset = 3; DELETE FROM lodvar.comset WHERE id = 3");
    // With command 3 gone, command 2 moves from row 2 to row 1, and the cursor follows its key
    // rather than its row number.
    ASSERT_EQ(q.MergeRows(CommandsOf(QStringLiteral("{3}")), QStringLiteral("_id"), {"3"}),
              TTakeOver::Changed);
    EXPECT_EQ(q.FieldByName(QStringLiteral("_id")).AsInteger(), 2);
    EXPECT_EQ(q.RecNo(), 1);

    // The current command itself gone: the first row is current.
    Exec("DELETE FROM lodvar.comset WHERE id = 2");
    ASSERT_EQ(q.MergeRows(CommandsOf(QStringLiteral("{2}")), QStringLiteral("_id"), {"2"}),
              TTakeOver::Changed);
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("_id")).AsInteger(), 4);
}

TEST_F(DbFetch, ADetailQueryTakesOverRowsUnderItsMasterLink) {
    TDbQuery& commands = *FDm->qCommands;
    TDbQuery& lodvars = *FDm->qLodvarsByCommand;
    commands.Open();
    // Row 3 is command 1; command_id is set to the same id so the detail rows belong to the
    // master's current row.
    commands.MoveTo(3); // command 1
    lodvars.ParamByName(QStringLiteral("command_id")).AsInteger(1);
    lodvars.Open();
    ASSERT_EQ(lodvars.RecordCount(), 3);
    Exec("INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar) "
         "VALUES (50, 1, 1, '2026-11-01', '08:09', 'АРМ-Alpha', 12)");
    // The insert adds a fourth bearing to command 1, and adopting the re-read rows shows all four.
    EXPECT_EQ(lodvars.Adopt(lodvars.FetchRequest().Run(FWorker)), TTakeOver::Changed);
    EXPECT_EQ(lodvars.RecordCount(), 4);

    // Rows of another command than the master's current one are held but filtered out.
    commands.MoveTo(0); // command 4
    // The four rows are still held, but none belong to command 4, so the master link filters them
    // all out.
    EXPECT_EQ(lodvars.RecordCount(), 0);
}

TEST_F(DbFetch, AFetchWithoutAColumnTheQueryNeedsFailsWithItsName) {
    TDbQuery& q = *FDm->qCommands;
    TDbFetchRequest request = q.FetchRequest();
    // The statement returns only _id, so Run throws an EDatabaseError naming the query and the
    // missing column _lodvar_cnt instead of handing back the rows.
    request.Statement = "SELECT 1 AS _id";
    request.Values.clear();
    try {
        request.Run(FWorker);
        FAIL() << "rows without the declared columns were taken";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("qCommands: the result has no column \"_lodvar_cnt\""));
    }
}

// Several requests in one round trip: each gives what it gives alone, and one that fails
// fails alone.
struct TRunAllCase {
    const char* Name;
    const char* Middle; // the statement of the middle request; null: the commands' own
    const char* Error;  // of the middle request; null: its rows came
};

const TRunAllCase RunAllCases[] = {
    {"all_succeed", nullptr, nullptr},
    {"a_refused_statement_fails_alone", "SELECT * FROM lodvar.no_such_table",
     "relation \"lodvar.no_such_table\" does not exist"},
    {"rows_without_the_columns_fail_alone", "SELECT 1 AS _id",
     "qCommands: the result has no column \"_lodvar_cnt\""},
};

class DbRunAll : public DbFetch, public testing::WithParamInterface<TRunAllCase> {};

TEST_P(DbRunAll, EachRequestGetsItsOwnOutcome) {
    const TRunAllCase& c = GetParam();
    TDbQuery& lodvars = *FDm->qLodvarsByCommand;
    lodvars.ParamByName(QStringLiteral("command_id")).AsInteger(1);
    FDm->qIntersections->ParamByName(QStringLiteral("command_id")).AsInteger(1);
    // The middle request starts as the commands' own request; a case that replaces Statement
    // clears Values, because the new statement takes no parameters.
    TDbFetchRequest middle = FDm->qCommands->FetchRequest();
    if (c.Middle != nullptr) {
        middle.Statement = c.Middle;
        middle.Values.clear();
    }
    // The failing request sits between two good ones, so its error has to stay out of both the one
    // before it and the one after it.
    const std::vector<TDbFetchRequest> requests = {lodvars.FetchRequest(), middle,
                                                   FDm->qIntersections->FetchRequest()};
    // RunAll returns one outcome per request in the same order, with Error empty when the rows
    // came back.
    const std::vector<TDbFetchOutcome> outcomes = RunAll(requests, FWorker);
    ASSERT_EQ(outcomes.size(), requests.size());
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_TRUE(outcomes[i].Error.isEmpty()) << outcomes[i].Error.toStdString();
        // Each request is run again on its own after the batch, and its rows must equal what the
        // batch gave.
        EXPECT_TRUE(outcomes[i].Rows.Rows == requests[i].Run(FWorker).Rows) << i;
    }
    EXPECT_GT(outcomes[0].Rows.Rows.RowCount(), 0) << "command 1 has bearings";
    if (c.Error == nullptr) {
        EXPECT_TRUE(outcomes[1].Error.isEmpty()) << outcomes[1].Error.toStdString();
        EXPECT_TRUE(outcomes[1].Rows.Rows == FreshCommands());
    } else {
        // The check uses contains rather than equality, so the error text may carry more around
        // the expected message.
        EXPECT_TRUE(outcomes[1].Error.contains(QString::fromUtf8(c.Error)))
            << outcomes[1].Error.toStdString();
    }
    // The connection is out of its batch: a statement on its own runs as before.
    EXPECT_TRUE(FDm->qCommands->FetchRequest().Run(FWorker).Rows == FreshCommands());
}

INSTANTIATE_TEST_SUITE_P(Batches, DbRunAll, testing::ValuesIn(RunAllCases),
                         [](const testing::TestParamInfo<TRunAllCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
