// The facility against the real server: connecting, parameters, failures, failover,
// notifications and the table model.
#include "PgTestServer.h"
#include "StoppedBackend.h"
#include "TestPorts.h"
#include "data/uDataSource.h"
#include "data/uDbConnection.h"
#include "data/uDbQuery.h"
#include "platform/Exceptions.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <tuple>

namespace {

// The fixture gives each test its own connection and a query named qTest; that name appears in the
// failure messages checked by DbFailure.
class DbFacility : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        TPgTestServer::Instance().PointAt(FCnn);
        // The object name is the prefix of the facility's own messages, for example "qTest: the
        // result has no column".
        FQuery.setObjectName(QStringLiteral("qTest"));
        FQuery.SetConnection(&FCnn);
    }

    // Opens a one-column statement and returns the value of its first row.
    QString Scalar(const QString& sql) {
        // A throwaway query on the same connection; the value is read from the first row before
        // the query is destroyed.
        TDbQuery q;
        q.SetConnection(&FCnn);
        q.SetSQL({sql});
        q.Open();
        return q.Fields(0).AsString();
    }

    // FCnn is declared before FQuery, so the query is destroyed first and never outlives its
    // connection.
    TDbConnection FCnn;
    TDbQuery FQuery;
};

TEST_F(DbFacility, NeverSetParameterIsSentAsNullAndValuesSurviveReopen) {
    FQuery.SetSQL(
        {QStringLiteral("SELECT :p::text IS NULL AS p_null, :p::text AS p_text, :q::int AS q")});
    FQuery.Open();
    // The boolean comes back as the server's text form, "t".
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("p_null")).AsString(), QStringLiteral("t"));
    EXPECT_TRUE(FQuery.FieldByName(QStringLiteral("q")).IsNull());
    // A NULL integer reads as 0.
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("q")).AsInteger(), 0);
    FQuery.Close();

    // "P" finds the statement's :p, so parameter names match regardless of case. The Cyrillic text
    // with a quote must come back unchanged.
    FQuery.ParamByName(QStringLiteral("P")).AsString(QStringLiteral("Пеленг 'x'"));
    FQuery.ParamByName(QStringLiteral("q")).AsInteger(-7);
    FQuery.Open();
    FQuery.Close();
    // Reopened without setting anything: the values set last are sent again.
    FQuery.Open();
    // The second Open sends the values set before the first one.
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("p_null")).AsString(), QStringLiteral("f"));
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("p_text")).AsString(),
              QStringLiteral("Пеленг 'x'"));
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("q")).AsInteger(), -7);
}

TEST_F(DbFacility, ParametersKeepTheirValueWhenTheStatementChanges) {
    FQuery.SetSQL({QStringLiteral("SELECT :a::int AS a")});
    FQuery.ParamByName(QStringLiteral("a")).AsInteger(5);
    // The new statement keeps a = 5, so a * 2 gives 10. b was never set and arrives as NULL.
    FQuery.SetSQL({QStringLiteral("SELECT :a::int * 2 AS a, :b::int AS b")});
    FQuery.Open();
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("a")).AsInteger(), 10);
    EXPECT_TRUE(FQuery.FieldByName(QStringLiteral("b")).IsNull());
    // c does not occur in the statement, so asking for it raises an error instead of creating it.
    EXPECT_THROW(FQuery.ParamByName(QStringLiteral("c")), EDatabaseError);
}

TEST_F(DbFacility, DateTimeParametersAndFieldsRoundTrip) {
    FQuery.SetSQL({QStringLiteral("SELECT :t::timestamp AS t, :t::timestamp::date AS d,"),
                   QStringLiteral("       :t::timestamp::time AS tm")});
    const QDateTime when(QDate(2026, 3, 29), QTime(2, 30, 15, 250), Qt::UTC);
    FQuery.ParamByName(QStringLiteral("t")).AsDateTime(when);
    FQuery.Open();
    // The timestamp keeps its milliseconds (250) through the parameter and back.
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("t")).AsDateTime(), when);
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("d")).AsDate(), when.date());
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("tm")).AsTime(), when.time());
    // A date column reads as ISO text.
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("d")).AsString(), QStringLiteral("2026-03-29"));
    // An invalid QDateTime is refused when it is set, before anything reaches the server.
    EXPECT_THROW(FQuery.ParamByName(QStringLiteral("t")).AsDateTime(QDateTime()), EConvertError);
}

TEST_F(DbFacility, NavigationAndRecordCount) {
    FQuery.SetSQL({QStringLiteral("SELECT g AS n FROM generate_series(1, :count) g ORDER BY g")});
    FQuery.ParamByName(QStringLiteral("count")).AsInteger(3);
    FQuery.Open();
    EXPECT_EQ(FQuery.RecordCount(), 3);
    QList<int> seen;
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next())
        seen << FQuery.FieldByName(QStringLiteral("n")).AsInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    FQuery.Close();

    // A count of 0 gives an open but empty result.
    FQuery.ParamByName(QStringLiteral("count")).AsInteger(0);
    FQuery.Open();
    EXPECT_EQ(FQuery.RecordCount(), 0);
    // Eof is true at once on an empty result.
    EXPECT_TRUE(FQuery.Eof());
    // On an open empty result, a field reads as an empty string.
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("n")).AsString(), QString());
    FQuery.Close();
    EXPECT_EQ(FQuery.RecordCount(), 0);
    // After Close the same read raises instead.
    EXPECT_THROW(FQuery.FieldByName(QStringLiteral("n")).AsString(), EDatabaseError);
}

// Fields are the declared column classes, checked against the result when it opens. MessagePart
// must occur in the error text.
struct TFailCase {
    const char* Name;
    const char* Sql;
    std::vector<TFieldDef> Fields;
    const char* MessagePart;
};

class DbFailure : public DbFacility, public testing::WithParamInterface<TFailCase> {};

TEST_P(DbFailure, LeavesTheQueryClosedWithTheMessage) {
    const TFailCase& c = GetParam();
    // Declarations are made once and survive SetSQL. The good statement matches them (a integer, b
    // text), and an empty list declares nothing.
    FQuery.DeclareFields(c.Fields);
    // Open a good statement first: the failure must also close what was shown before.
    FQuery.SetSQL({QStringLiteral("SELECT 1 AS a, 'x'::text AS b")});
    FQuery.Open();
    ASSERT_TRUE(FQuery.Active());
    FQuery.Close();
    FQuery.SetSQL({QString::fromUtf8(c.Sql)});
    try {
        FQuery.Open();
        FAIL() << "Open succeeded";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart))) << e.what();
    }
    // A failed Open leaves no stale rows from the earlier good statement.
    EXPECT_FALSE(FQuery.Active());
    EXPECT_EQ(FQuery.RecordCount(), 0);
    // The connection stays usable.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 42")), QStringLiteral("42"));
}

// The cases cover a declared column the result lacks, a column of the wrong type, a zoned
// timestamp, a type without a name (reported by oid), an error from the server, an unknown table,
// and a statement with no rows.
const TFailCase FailCases[] = {
    {"MissingColumn",
     "SELECT 1 AS a",
     {{QStringLiteral("a"), TFieldClass::Integer}, {QStringLiteral("b"), TFieldClass::Memo}},
     "qTest: the result has no column \"b\""},
    {"WrongType",
     "SELECT 'one'::text AS a, 'x'::text AS b",
     {{QStringLiteral("a"), TFieldClass::Integer}, {QStringLiteral("b"), TFieldClass::Memo}},
     "column \"a\" is of type text, expected integer"},
    {"ZonedTimestamp",
     "SELECT now() AS a, 'x'::text AS b",
     {{QStringLiteral("a"), TFieldClass::Integer}, {QStringLiteral("b"), TFieldClass::Memo}},
     "column \"a\" is of type timestamp with time zone, expected integer"},
    {"TypeWithoutAName",
     "SELECT point(1, 2) AS a, 'x'::text AS b",
     {{QStringLiteral("a"), TFieldClass::Integer}, {QStringLiteral("b"), TFieldClass::Memo}},
     "column \"a\" is of type oid 600, expected integer"},
    {"ServerError",
     "SELECT 1 / 0 AS a, 'x'::text AS b",
     {{QStringLiteral("a"), TFieldClass::Integer}, {QStringLiteral("b"), TFieldClass::Memo}},
     "division by zero"},
    {"UnknownTable",
     "SELECT * FROM no_such_table",
     {},
     "relation \"no_such_table\" does not exist"},
    {"NoRows", "SET search_path = public", {}, "qTest: the statement returns no rows"},
};

// Each case is named by its Name, for example
// Statements/DbFailure.LeavesTheQueryClosedWithTheMessage/WrongType.
INSTANTIATE_TEST_SUITE_P(Statements, DbFailure, testing::ValuesIn(FailCases),
                         [](const testing::TestParamInfo<TFailCase>& info) {
                             return info.param.Name;
                         });

TEST_F(DbFacility, WorkBesideAStatementRunsOnceWhileTheServerAnswers) {
    // The statement holds the server for a moment after it has gone out; the work beside
    // it sees the connection busy, that is, it runs before the answer is read.
    int runs = 0;
    // The third argument runs while the statement is in flight. PQisBusy = 1 shows the answer is
    // not yet read, and pg_sleep(0.2) keeps the server busy long enough for that.
    const TPgResult answer = FCnn.Execute("SELECT pg_sleep(0.2), 7", {}, [&] {
        ++runs;
        EXPECT_EQ(PQisBusy(FCnn.Handle()), 1);
    });
    EXPECT_EQ(runs, 1);
    // Column 0 is the result of pg_sleep, so the 7 is in column 1.
    EXPECT_STREQ(PQgetvalue(answer.get(), 0, 1), "7");
}

TEST_F(DbFacility, FailedWorkBesideAStatementLeavesTheConnectionUsable) {
    try {
        // The work beside the statement throws while SELECT 1 is outstanding.
        FCnn.Execute("SELECT 1", {}, [] { throw EConvertError(QStringLiteral("beside failed")); });
        FAIL() << "the failure beside the statement was lost";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("beside failed"));
    }
    // The same connection answers the next statement, so the pending answer was dealt with after
    // the throw.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 2")), QStringLiteral("2"));
}

TEST_F(DbFacility, SessionsAreReadOnly) {
    // Sessions start with read-only as their default.
    EXPECT_EQ(Scalar(QStringLiteral("SHOW default_transaction_read_only")), QStringLiteral("on"));
    FQuery.SetSQL({QStringLiteral("CREATE TEMP TABLE lodvar_scratch AS SELECT 1 AS n")});
    try {
        FQuery.Open();
        FAIL() << "the write went through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("read-only transaction"))) << e.what();
    }
    // A statement refused for being read-only leaves the query closed.
    EXPECT_FALSE(FQuery.Active());
}

TEST_F(DbFacility, ImplicitConnectUsesTheSettingsHeldAtThatMoment) {
    auto& server = TPgTestServer::Instance();
    // Creates a second login role on the shared server for the steps below.
    server.CreateReaderRole(QStringLiteral("profile_user"), QStringLiteral("Pr0file pass"));
    FQuery.SetSQL({QStringLiteral("SELECT current_user AS who")});
    struct TStep {
        QString User;
        QString Password;
        QString Expected; // empty: the connect must fail
    };
    // The steps go: the usual role, another role, that role with a wrong password, then back to
    // the usual role. The last step shows that a failed connect does not stop a later one.
    const TStep steps[] = {
        {QStringLiteral("lodvar"), server.LodvarPassword(), QStringLiteral("lodvar")},
        {QStringLiteral("profile_user"), QStringLiteral("Pr0file pass"),
         QStringLiteral("profile_user")},
        {QStringLiteral("profile_user"), QStringLiteral("wrong"), QString()},
        {QStringLiteral("lodvar"), server.LodvarPassword(), QStringLiteral("lodvar")},
    };
    for (const TStep& step : steps) {
        FQuery.Close();
        // The query and the connection are both closed, so the next Open connects again with the
        // credentials just set.
        FCnn.Close();
        FCnn.SetUsername(step.User);
        FCnn.SetPassword(step.Password);
        if (step.Expected.isEmpty()) {
            try {
                FQuery.Open();
                ADD_FAILURE() << "connected with a wrong password";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("password authentication failed")))
                    << e.what();
            }
            // A connect that fails authentication leaves the connection closed and the query
            // inactive.
            EXPECT_FALSE(FCnn.Connected());
            EXPECT_FALSE(FQuery.Active());
        } else {
            FQuery.Open();
            EXPECT_TRUE(FCnn.Connected());
            EXPECT_EQ(FQuery.FieldByName(QStringLiteral("who")).AsString(), step.Expected);
        }
    }
}

TEST_F(DbFacility, ConnectFailureRaisesTheClientMessage) {
    // Nothing listens on port 1, so the connect fails with libpq's own text.
    FCnn.SetPortNumber(1);
    try {
        FCnn.SetConnected(true);
        FAIL() << "connected to port 1";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("port 1 failed"))) << e.what();
    }
    EXPECT_FALSE(FCnn.Connected());
}

struct TServerListCase {
    const char* Name;
    bool FirstIsDead; // else the test server comes first and a dead port second
    const char* Attrs;
    bool Connects;
};

// The cases set the order of the dead port and the live server and the libpq target_session_attrs
// value. The test server is a primary without standbys, so asking for a standby or for read-write
// finds no match.
const TServerListCase ServerListCases[] = {
    {"dead first server skipped", true, "", true},
    {"first server answers", false, "", true},
    {"prefer standby, primary only", true, "prefer-standby", true},
    {"primary", false, "primary", true},
    // The session's own read-only default makes every server look read-only to libpq.
    {"read-write never matches a read-only session", false, "read-write", false},
    {"standby wanted, primary only", false, "standby", false},
};

class DbServerList : public DbFacility, public testing::WithParamInterface<TServerListCase> {};

TEST_P(DbServerList, FurtherServersAreTriedInTurn) {
    const TServerListCase& c = GetParam();
    const TRefusingPort dead;
    auto& server = TPgTestServer::Instance();
    const TDbServerAddress live{server.Host(), server.Port()};
    // The dead address is the server's host with the refusing port.
    const TDbServerAddress refusing{server.Host(), dead.Port()};
    // The first address goes to Server and Port; the other one is the only further server.
    const TDbServerAddress first = c.FirstIsDead ? refusing : live;
    FCnn.SetServer(first.Host);
    FCnn.SetPortNumber(first.Port);
    FCnn.SetFurtherServers({c.FirstIsDead ? live : refusing});
    FCnn.SetTargetSessionAttrs(QString::fromLatin1(c.Attrs));
    // Counts ServerInUseChanged; the signal carries the address now in use.
    QSignalSpy inUse(&FCnn, &TDbConnection::ServerInUseChanged);
    if (!c.Connects) {
        EXPECT_THROW(FCnn.Open(), EDatabaseError);
        EXPECT_FALSE(FCnn.Connected());
        // A connect that fails emits nothing, and ServerInUse stays empty.
        EXPECT_EQ(inUse.count(), 0);
        EXPECT_EQ(FCnn.ServerInUse(), QString());
        return;
    }
    FCnn.Open();
    // The address in use is reported as numeric IP and port.
    const QString expected = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    EXPECT_EQ(FCnn.ServerInUse(), expected);
    EXPECT_FALSE(FCnn.ServerIsStandby());
    ASSERT_EQ(inUse.count(), 1);
    EXPECT_EQ(inUse.at(0).at(0).toString(), expected);
    // The port the session actually reached is the live server's port.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT current_setting('port')")),
              QString::number(server.Port()));
    // A reconnect to the same server says nothing new.
    FCnn.Close();
    FCnn.Open();
    // A reconnect to the same server does not emit again; the signal fires only when the address
    // changes.
    EXPECT_EQ(inUse.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lists, DbServerList, testing::ValuesIn(ServerListCases),
                         [](const testing::TestParamInfo<TServerListCase>& info) {
                             QString name = QString::fromLatin1(info.param.Name);
                             // gtest allows only letters, digits and underscores in parameter
                             // names, so spaces, commas and hyphens become underscores.
                             name.replace(QLatin1Char(' '), QLatin1Char('_'))
                                 .replace(QLatin1Char(','), QLatin1Char('_'))
                                 .replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

TEST_F(DbFacility, AnInterruptedConnectionGivesUpAtOnce) {
    const QString interrupted =
        QStringLiteral("The connection gave up waiting for the database server: it was stopped.");
    // A port that accepts but never answers. It is used only by the connect case.
    const TSilentPort silent;
    struct TCase {
        const char* Name;
        bool Connect; // a connect to a server that never answers, else a stopped backend
    };
    // The connect case waits on a server that never answers; the statement case waits on a backend
    // that has been stopped.
    for (const TCase& c : {TCase{"connect", true}, TCase{"statement", false}}) {
        SCOPED_TRACE(c.Name);
        std::atomic<bool> stop{false};
        TDbConnection cnn;
        TPgTestServer::Instance().PointAt(cnn);
        // The connection watches this atomic. The stopper thread sets it after 300 ms while
        // Execute is still waiting.
        cnn.SetInterruptFlag(&stop);
        std::optional<TStoppedBackend> stopped;
        if (c.Connect) {
            cnn.SetPortNumber(silent.Port());
        } else {
            cnn.Open();
            // The stopped backend lives in an optional, so it exists only in the statement case
            // and ends with the iteration.
            stopped.emplace(cnn.BackendPid(), std::chrono::seconds(30));
        }
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        const auto begin = std::chrono::steady_clock::now();
        try {
            cnn.Execute("SELECT 1", {});
            ADD_FAILURE() << "the server answered";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), interrupted);
        }
        // The join comes before the timing check and before stop goes out of scope, because the
        // thread holds it by reference.
        stopper.join();
        // Far below the 15 s of a connect and the 60 s of a statement.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
        // An interrupted wait also leaves the connection closed.
        EXPECT_FALSE(cnn.Connected());
    }
}

TEST_F(DbFacility, PortZeroMeansTheClientLibraryDefault) {
    // The client library's default port follows PGPORT; point it at the test server.
    const QByteArray saved = qgetenv("PGPORT");
    // The destructor restores PGPORT on every exit, assertion failures included. A null saved
    // value means the variable is unset again.
    struct TRestore {
        QByteArray Value;
        ~TRestore() {
            if (Value.isNull())
                qunsetenv("PGPORT");
            else
                qputenv("PGPORT", Value);
        }
    } restore{saved};
    // The environment is changed before the connect, which reads PGPORT when the port is 0.
    qputenv("PGPORT", QByteArray::number(TPgTestServer::Instance().Port()));
    FCnn.SetPortNumber(0);
    // The session reports the test server's port, so port 0 fell back to the environment.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT current_setting('port')")),
              QString::number(TPgTestServer::Instance().Port()));
}

struct TFailoverCase {
    const char* Name;
    bool LocalFailover;
};

class DbFailover : public DbFacility, public testing::WithParamInterface<TFailoverCase> {};

// Terminating the backend between two opens tests both modes. With local failover on, the second
// Open reconnects and repeats the statement without an error. With it off, the Open fails, the
// connection is marked lost, and the next Open reconnects.
TEST_P(DbFailover, ConnectionDroppedBetweenTwoOpens) {
    FCnn.SetLocalFailover(GetParam().LocalFailover);
    FQuery.SetSQL({QStringLiteral("SELECT pg_backend_pid() AS pid")});
    FQuery.Open();
    const int first = FQuery.FieldByName(QStringLiteral("pid")).AsInteger();
    // The backend pid from SQL and the one the connection reports agree.
    EXPECT_EQ(first, FCnn.BackendPid());
    FQuery.Close();
    // The backend is terminated while the client is idle, so the loss shows only on the next
    // statement.
    TPgTestServer::Instance().TerminateBackend(first);

    if (GetParam().LocalFailover) {
        FQuery.Open(); // restored and repeated without a message
        EXPECT_TRUE(FQuery.Active());
        EXPECT_NE(FQuery.FieldByName(QStringLiteral("pid")).AsInteger(), first);
    } else {
        try {
            FQuery.Open();
            FAIL() << "the lost connection went unnoticed";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_FALSE(FQuery.Active());
        EXPECT_FALSE(FCnn.Connected());
        // The next open connects again (implicit connect).
        FQuery.Open();
        EXPECT_NE(FQuery.FieldByName(QStringLiteral("pid")).AsInteger(), first);
    }
}

TEST_P(DbFailover, APreparedStatementIsPreparedAgainOnEachNewConnection) {
    FCnn.SetLocalFailover(GetParam().LocalFailover);
    // Column 2 counts this session's prepared statements named t_next, so it is 1 on any
    // connection where the statement has been prepared.
    const QByteArray sql = "SELECT pg_backend_pid(), $1::integer + 1, "
                           "(SELECT count(*) FROM pg_prepared_statements WHERE name = 't_next')";
    const auto run = [&](const TDbParamValue& value) {
        const TPgResult result = FCnn.ExecutePrepared("t_next", sql, {value});
        // libpq returns an empty string for a NULL value, so PQgetisnull is checked first and NULL
        // is shown as the text "NULL".
        return std::tuple(QByteArray(PQgetvalue(result.get(), 0, 0)).toInt(),
                          PQgetisnull(result.get(), 0, 1)
                              ? QByteArray("NULL")
                              : QByteArray(PQgetvalue(result.get(), 0, 1)),
                          QByteArray(PQgetvalue(result.get(), 0, 2)));
    };
    const auto [first, next, prepared] = run(QByteArray("41"));
    EXPECT_EQ(next, "42");
    EXPECT_EQ(prepared, "1"); // the server holds it by its name
    // A nullopt value is sent as SQL NULL, and NULL + 1 stays NULL.
    EXPECT_EQ(std::get<1>(run(std::nullopt)), "NULL");
    // Running it again with the same name reuses the connection, so the backend pid is unchanged.
    EXPECT_EQ(std::get<0>(run(QByteArray("1"))), first); // the same connection

    FCnn.Close();
    FCnn.Open();
    // After Close and Open the new session has no t_next. The result 3 shows the statement was
    // prepared again there.
    EXPECT_EQ(std::get<1>(run(QByteArray("2"))), "3");

    const int lost = FCnn.BackendPid();
    TPgTestServer::Instance().TerminateBackend(lost);
    if (!GetParam().LocalFailover) {
        // Without local failover the lost connection is reported once and marked closed.
        EXPECT_THROW(run(QByteArray("3")), EDatabaseError);
        EXPECT_FALSE(FCnn.Connected());
    }
    // Connected again, implicitly or by the failover: prepared there once more.
    const auto [again, nextAgain, preparedAgain] = run(QByteArray("4"));
    EXPECT_NE(again, lost);
    EXPECT_EQ(nextAgain, "5");
    EXPECT_EQ(preparedAgain, "1");
}

TEST_F(DbFacility, FailoverThatCannotReconnectLeavesTheQueryClosed) {
    auto& server = TPgTestServer::Instance();
    FCnn.SetLocalFailover(true);
    FQuery.SetSQL({QStringLiteral("SELECT pg_backend_pid() AS pid")});
    FQuery.Open();
    const int pid = FQuery.FieldByName(QStringLiteral("pid")).AsInteger();
    FQuery.Close();
    // While the role may not log in, the lost connection cannot be restored.
    struct TLoginBack {
        // The destructor gives the role back its LOGIN on every exit path, including a FAIL. It is
        // declared before NOLOGIN is set, because later tests share the role.
        ~TLoginBack() {
            TPgTestServer::Instance().ExecAsSuperuser(QStringLiteral("ALTER ROLE lodvar LOGIN"));
        }
    } loginBack;
    server.ExecAsSuperuser(QStringLiteral("ALTER ROLE lodvar NOLOGIN"));
    // The role cannot log in, so the failover's reconnect attempt is refused by the server.
    server.TerminateBackend(pid);
    try {
        FQuery.Open();
        FAIL() << "opened without a connection";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not permitted to log in"))) << e.what();
    }
    // When the failover cannot reconnect, the query stays closed and the connection reports itself
    // lost.
    EXPECT_FALSE(FQuery.Active());
    EXPECT_FALSE(FCnn.Connected());
}

// The descriptor of this process's TCP socket whose local port is the one given; -1
// when there is none.
int SocketOnLocalPort(int port) {
    // Every open descriptor of the process is tried. Entries that are not IPv4 sockets fail
    // getsockname or the family test and are skipped, and the first match is returned.
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
        const int fd = entry.toInt();
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            return fd;
    }
    return -1;
}

int SocketOption(int fd, int level, int option) {
    // -1 is returned if getsockopt fails, in addition to the failed EXPECT.
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(::getsockopt(fd, level, option, &value, &length), 0);
    return value;
}

TEST_F(DbFacility, ConnectionsProbeForADeadPeer) {
    // The server's view of this connection's port finds the client's socket.
    const int fd = SocketOnLocalPort(Scalar(QStringLiteral("SELECT inet_client_port()")).toInt());
    ASSERT_GE(fd, 0);
    // These are Linux keepalive settings. Probing starts after 30 s idle and repeats every 10 s,
    // and 3 missed probes drop the peer, about 30 + 3 × 10 = 60 s in all. TCP_USER_TIMEOUT limits
    // unacknowledged data to 30000 ms.
    EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
}

TEST_F(DbFacility, AStatementWithoutAnAnswerInTimeIsCancelledAndTheConnectionClosed) {
    const struct {
        const char* Name;
        const char* Sql;
        bool StopBackend;
    } cases[] = {{"slow statement", "SELECT pg_sleep(20) AS a", false},
                 {"stopped backend", "SELECT 1 AS a", true}};
    // Local failover is on, yet a timeout still closes the connection and raises; the failover
    // does not hide it.
    FCnn.SetLocalFailover(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The timeout is set again in each iteration, because the end of the previous one put back
        // 60 s.
        FCnn.SetStatementTimeout(std::chrono::milliseconds(1500));
        FCnn.Open();
        const int pid = FCnn.BackendPid();
        FQuery.SetSQL({QString::fromUtf8(c.Sql)});
        {
            // The stopped backend is scoped to this block, so it ends before the reconnect below.
            std::optional<TStoppedBackend> stopped;
            if (c.StopBackend)
                stopped.emplace(pid, std::chrono::seconds(20));
            try {
                FQuery.Open();
                ADD_FAILURE() << "the statement was waited for without a limit";
            } catch (const EDatabaseError& e) {
                // 1500 ms is printed as "1.5 s" in the message.
                EXPECT_EQ(e.Message(), QStringLiteral("The database server did not answer within "
                                                      "1.5 s; the statement was cancelled and "
                                                      "the connection closed."));
            }
            EXPECT_FALSE(FQuery.Active());
            EXPECT_FALSE(FCnn.Connected()) << "the connection counts as lost";
        }
        // The next open connects again, with the site's limit back in place.
        FCnn.SetStatementTimeout(std::chrono::seconds(60));
        // The next statement connects implicitly and gets a new backend pid.
        EXPECT_NE(Scalar(QStringLiteral("SELECT pg_backend_pid()")), QString::number(pid));
    }
}

const TFailoverCase FailoverCases[] = {{"LocalFailoverOn", true}, {"LocalFailoverOff", false}};

INSTANTIATE_TEST_SUITE_P(Modes, DbFailover, testing::ValuesIn(FailoverCases),
                         [](const testing::TestParamInfo<TFailoverCase>& info) {
                             return info.param.Name;
                         });

// Counts the notifications a data source passes on.
struct TCounter {
    // The connections have no context object, so the lambdas use this for as long as the source
    // emits. Row starts at −2 so an untouched counter is told apart from row 0.
    explicit TCounter(TDataSource& source) {
        QObject::connect(&source, &TDataSource::DataChanged, [this] { ++Changed; });
        QObject::connect(&source, &QAbstractItemModel::modelAboutToBeReset, [this] { ++Begun; });
        QObject::connect(&source, &QAbstractItemModel::modelReset, [this] { ++Reset; });
        QObject::connect(&source, &TDataSource::CurrentRowChanged, [this](int row) { Row = row; });
    }
    int Changed = 0;
    int Begun = 0;
    int Reset = 0;
    int Row = -2;
};

TEST_F(DbFacility, NestedDisableControlsNotifiesOnceAtTheOutermostEnable) {
    TDataSource source;
    source.SetDataSet(&FQuery);
    FQuery.SetSQL({QStringLiteral("SELECT g AS n FROM generate_series(1, :count) g")});
    FQuery.ParamByName(QStringLiteral("count")).AsInteger(2);
    TCounter counter(source);

    // Two disables need two enables before anything is announced.
    FQuery.DisableControls();
    FQuery.DisableControls();
    FQuery.Open();
    FQuery.Next();
    FQuery.Close();
    FQuery.ParamByName(QStringLiteral("count")).AsInteger(4);
    FQuery.Open();
    // The inner enable releases nothing; the counters stay at zero.
    FQuery.EnableControls();
    EXPECT_EQ(counter.Changed, 0);
    EXPECT_EQ(counter.Reset, 0);
    FQuery.EnableControls();
    // The outer enable sends a single reset pair and one DataChanged for everything done inside
    // the bracket. The view then sees the four rows of the last Open, with the current row at 0.
    EXPECT_EQ(counter.Changed, 1);
    EXPECT_EQ(counter.Begun, 1);
    EXPECT_EQ(counter.Reset, 1);
    EXPECT_EQ(source.rowCount(), 4);
    EXPECT_EQ(counter.Row, 0);

    // An unmatched enable changes nothing; without a bracket each change is heard.
    FQuery.EnableControls();
    EXPECT_EQ(counter.Changed, 1);
    FQuery.Close();
    FQuery.Open();
    // Outside a bracket, the Close and the Open each notify, so both counters go from 1 to 3.
    EXPECT_EQ(counter.Changed, 3);
    EXPECT_EQ(counter.Reset, 3);
}

TEST_F(DbFacility, DataSourceIsATableModelOverTheQueryRows) {
    TDataSource source;
    source.SetDataSet(&FQuery);
    // The columns are an integer, a float, text that is NULL for g = 2, date text, a date and a
    // uuid, over three ordered rows.
    FQuery.SetSQL(
        {QStringLiteral("SELECT g AS n, (g * 1.5)::float8 AS f, CASE WHEN g = 2 THEN NULL"),
         QStringLiteral("  ELSE 'row ' || g END AS t, '2026-11-0' || g || '' AS d_text,"),
         QStringLiteral("  ('2026-11-0' || g)::date AS d, gen_random_uuid() AS u"),
         QStringLiteral("FROM generate_series(1, 3) g ORDER BY g")});
    TCounter counter(source);
    FQuery.Open();
    ASSERT_EQ(source.rowCount(), 3);
    ASSERT_EQ(source.columnCount(), 6);
    EXPECT_EQ(source.headerData(2, Qt::Horizontal).toString(), QStringLiteral("t"));
    // Row 1, column 0 is g = 2. Row 2, column 1 is 3 × 1.5 = 4.5.
    EXPECT_EQ(source.data(source.index(1, 0)), QVariant(2));
    EXPECT_EQ(source.data(source.index(2, 1)), QVariant(4.5));
    // A NULL cell is an invalid QVariant.
    EXPECT_FALSE(source.data(source.index(1, 2)).isValid());
    EXPECT_EQ(source.data(source.index(2, 2)), QVariant(QStringLiteral("row 3")));
    EXPECT_EQ(source.data(source.index(0, 4)), QVariant(QDate(2026, 11, 1)));
    const QString uuid = source.data(source.index(0, 5)).toString();
    // The uuid is shown upper-case and in braces, the same 38-character form as GUID columns.
    EXPECT_EQ(uuid.size(), 38);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_TRUE(uuid.startsWith(QLatin1Char('{')) && uuid.endsWith(QLatin1Char('}')));
    // Row 3 does not exist, so the index is invalid and the data is invalid too.
    EXPECT_FALSE(source.data(source.index(3, 0)).isValid());
    EXPECT_FALSE(source.flags(source.index(0, 0)).testFlag(Qt::ItemIsEditable));

    // The view's focused row and the query's current row move together.
    source.SetCurrentRow(2);
    EXPECT_EQ(FQuery.FieldByName(QStringLiteral("n")).AsInteger(), 3);
    EXPECT_EQ(counter.Row, 2);
    // Moving the query moves the view's current row back to 0.
    FQuery.First();
    EXPECT_EQ(source.CurrentRow(), 0);
    EXPECT_EQ(counter.Row, 0);

    FQuery.Close();
    // A closed query shows no rows.
    EXPECT_EQ(source.rowCount(), 0);
}

TEST_F(DbFacility, ModelStaysConsistentForViewsAndProxies) {
    TDataSource source;
    source.SetDataSet(&FQuery);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    // Both testers stop the test at the first inconsistent model signal or answer, from the source
    // and from the proxy alike.
    const QAbstractItemModelTester sourceTester(
        &source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QAbstractItemModelTester proxyTester(
        &proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FQuery.SetSQL(
        {QStringLiteral("SELECT g AS n, 'row ' || g AS t FROM generate_series(1, :c) g")});
    // Row counts of 3, 0 and 5 include the change to and from an empty result.
    for (const int count : {3, 0, 5}) {
        FQuery.Close();
        FQuery.ParamByName(QStringLiteral("c")).AsInteger(count);
        FQuery.Open();
        EXPECT_EQ(proxy.rowCount(), count);
    }
    // The bracketed reload must also stay consistent for the proxy and show the two new rows.
    FQuery.DisableControls();
    FQuery.Close();
    FQuery.ParamByName(QStringLiteral("c")).AsInteger(2);
    FQuery.Open();
    FQuery.EnableControls();
    EXPECT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(proxy.data(proxy.index(1, 1)), QVariant(QStringLiteral("row 2")));
}

} // namespace
