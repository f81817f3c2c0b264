/*
 * Defines the scale benchmark's two histories, a tenth and the full number of days, each in its
 * own database, together with the helpers the cases share. LoadScaleHistories recreates and fills
 * every database and must run before any case. The cases then reach a history through PointAt or
 * the libpq connections, and RegisterScaleCase registers one benchmark per history under its
 * label. The day count is read from the environment once and kept, while the commands per day are
 * read at each load.
 */
#include "ScaleHistory.h"

#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"
#include "tools/ScaleLoad.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A fixed last day, so that every run shows the same days.
const QDate LastDay(2026, 6, 30);

// An unset or empty variable gives the default; text that is not a number throws rather than
// falling back.
double EnvNumber(const char* AName, double ADefault) {
    const char* text = std::getenv(AName);
    if (text == nullptr || *text == '\0')
        return ADefault;
    bool ok = false;
    const double value = QString::fromLocal8Bit(text).toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("%1 needs a number").arg(QString::fromLatin1(AName)));
    return value;
}

int FullDays() {
    // Read on the first call only, so later changes to the variable have no effect.
    static const int days = static_cast<int>(EnvNumber("LODVAR_SCALE_DAYS", 365));
    return days;
}

// Throws on a failed connection; the UTF8 client encoding makes parameters and results travel as
// UTF-8.
TPgConn Connected(const QByteArray& AInfo) {
    TPgConn conn(PQconnectdb(AInfo.constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw EDatabaseError(PgConnError(conn.get()));
    PQsetClientEncoding(conn.get(), "UTF8");
    return conn;
}

} // namespace

// Takes the test server's settings and changes only the database.
void TScaleHistory::PointAt(TDbConnection& AConnection) const {
    TPgTestServer::Instance().PointAt(AConnection);
    AConnection.SetDatabase(Database);
}

// Uses the application's own user rather than the superuser, so the bare reads run with the
// client's rights.
TPgConn TScaleHistory::ConnectAsClient() const {
    const TPgTestServer& server = TPgTestServer::Instance();
    return Connected(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                         .arg(server.Host())
                         .arg(server.Port())
                         .arg(Database, server.LodvarUser(), server.LodvarPassword())
                         .toUtf8());
}

TPgConn TScaleHistory::ConnectAsSuperuser() const {
    return Connected(TPgTestServer::Instance().SuperuserConnInfo(Database));
}

const std::vector<TScaleHistory>& ScaleHistories() {
    static const std::vector<TScaleHistory> histories = [] {
        std::vector<TScaleHistory> made;
        // At 10 % and 100 % of FullDays: the default 365 gives 37 and 365 days, while 20 days
        // would give 2, which is raised to 7. front() is the small history and back() the full
        // one, which the live cases rely on.
        for (const int percent : {10, 100}) {
            TScaleHistory history;
            history.Label = "history_" + std::to_string(percent);
            history.Database = QStringLiteral("lodvar_h%1").arg(percent);
            // At least the seven days the widest range shows.
            history.Days = std::max(7, static_cast<int>(std::lround(FullDays() * percent / 100.0)));
            history.LastDay = LastDay;
            made.push_back(history);
        }
        return made;
    }();
    return histories;
}

// Each database is dropped and created afresh, given the schema (LODVAR_SCALE_SCHEMA if set, else
// the server's schema.sql), and filled from a generated network through a sink on a superuser
// connection.
void LoadScaleHistories() {
    const TPgTestServer& server = TPgTestServer::Instance();
    const char* schema = std::getenv("LODVAR_SCALE_SCHEMA");
    const QString schemaPath = schema != nullptr && *schema != '\0'
                                   ? QString::fromLocal8Bit(schema)
                                   : TPgTestServer::DbFile(QStringLiteral("schema.sql"));
    for (const TScaleHistory& history : ScaleHistories()) {
        server.ExecAsSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(history.Database),
                               QStringLiteral("postgres"));
        server.ExecAsSuperuser(QStringLiteral("CREATE DATABASE %1").arg(history.Database),
                               QStringLiteral("postgres"));
        server.ExecFileAsSuperuser(schemaPath, history.Database);

        TScaleOptions options;
        options.Days = history.Days;
        options.LastDay = history.LastDay;
        // Unless LODVAR_SCALE_PER_DAY is set, the count stays at TScaleOptions' own value.
        options.CommandsPerDay = EnvNumber("LODVAR_SCALE_PER_DAY", options.CommandsPerDay);
        const TScaleNetwork network(options);
        const TPgConn conn = history.ConnectAsSuperuser();
        TPgCopySink sink(conn.get());
        QElapsedTimer clock;
        clock.start();
        const TScaleCounts counts = LoadScaleNetwork(network, sink);
        std::fprintf(stderr, "%s: %d days, %lld commands, %lld bearings, loaded in %.1f s\n",
                     history.Label.c_str(), history.Days, counts.Commands, counts.Bearings,
                     clock.elapsed() / 1000.0);
    }
}

std::vector<benchmark::internal::Benchmark*> RegisterScaleCase(const std::string& AName,
                                                               const TScaleCase& ACase) {
    std::vector<benchmark::internal::Benchmark*> registered;
    // The lambda captures the index and looks the history up when it runs; the static vector never
    // changes after it is built, so the index stays valid.
    for (size_t i = 0; i < ScaleHistories().size(); ++i) {
        const std::string name = ScaleHistories()[i].Label + "/" + AName;
        registered.push_back(
            benchmark::RegisterBenchmark(name.c_str(), [i, ACase](benchmark::State& AState) {
                ACase(AState, ScaleHistories()[i]);
            })->Unit(benchmark::kMillisecond));
    }
    return registered;
}

QString ScaleQueryValue(const TScaleHistory& AHistory, const QString& ASql) {
    return TPgTestServer::Instance().QueryValueAsSuperuser(ASql, AHistory.Database);
}

// Throws unless the statement returned rows, and returns the row count. Every value and its length
// are passed to DoNotOptimize, so that reading them stays in the timed loop.
int ReadAllRows(PGconn* AConnection, const char* ASql, const std::vector<const char*>& AParams) {
    const TPgResult result(PQexecParams(AConnection, ASql, static_cast<int>(AParams.size()),
                                        nullptr, AParams.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw EDatabaseError(PgResultError(result.get(), AConnection));
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const char* value = PQgetvalue(result.get(), row, column);
            const int length = PQgetlength(result.get(), row, column);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(length);
        }
    return rows;
}

// The commands query is reopened with the new range while all four queries have their controls
// disabled, and the controls are enabled again afterwards.
void RefreshScaleCommands(TDMQueries& ADm, const QDateTime& ABegin, const QDateTime& AEnd) {
    TDbQuery* const queries[] = {ADm.qCommands, ADm.qIntersections, ADm.qLodvars,
                                 ADm.qLodvarsByCommand};
    for (TDbQuery* q : queries)
        q->DisableControls();
    ADm.qCommands->Close();
    ADm.qCommands->ParamByName(QStringLiteral("DateBegin")).AsDateTime(ABegin);
    ADm.qCommands->ParamByName(QStringLiteral("DateEnd")).AsDateTime(AEnd);
    ADm.qCommands->Open();
    for (TDbQuery* q : queries)
        q->EnableControls();
}

// A line is printed only when both times are positive, so a time reported as zero leaves no line.
void PrintScaleRatio(const char* AWhat, double ATop, double ABottom, const char* ATarget) {
    if (ATop > 0 && ABottom > 0)
        std::printf("  %-34s %8.2f  %s\n", AWhat, ATop / ABottom, ATarget);
}
