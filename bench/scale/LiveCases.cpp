/*
 * Defines the live mode's cases of the scale benchmark, registers them per history and prints
 * their ratios. Every case reaches a history's database through TScaleHistory, either by pointing
 * a connection at it or through plain libpq connections. Cases that depend on the change log first
 * call EnsureSiteScript, which installs or removes the site script and remembers per database
 * which state it left, so the cases can run in any order. RegisterLiveCases must run before the
 * benchmarks, and PrintLiveRatios reads their summarized times afterwards.
 */
#include "LiveCases.h"

#include "LiveReads.h"

#include "PgTestServer.h"
#include "ScaleHistory.h"
#include "data/uChangeDetection.h"
#include "data/uDMFields.h"
#include "data/uDMQueries.h"
#include "data/uDbConnection.h"
#include "data/uLiveChanges.h"
#include "data/uLiveQueries.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Whether each history's database has the site script now.
QHash<QString, bool>& SiteScripts() {
    // Keyed by database name; a missing entry means the state is unknown, so the script is run.
    static QHash<QString, bool> installed;
    return installed;
}

// Runs notify.sql or notify_remove.sql only when the remembered state differs or is unknown:
// stamp_log then stamp_fallback on one history runs the install and then the removal, while two
// stamp_log cases in a row run it once. The state is recorded only after the file ran, so a
// throwing run leaves the remembered state as it was.
void EnsureSiteScript(const TScaleHistory& AHistory, bool AInstalled) {
    const auto known = SiteScripts().constFind(AHistory.Database);
    if (known != SiteScripts().cend() && *known == AInstalled)
        return;
    TPgTestServer::Instance().ExecFileAsSuperuser(
        TPgTestServer::DbFile(AInstalled ? QStringLiteral("notify.sql")
                                         : QStringLiteral("notify_remove.sql")),
        AHistory.Database);
    SiteScripts()[AHistory.Database] = AInstalled;
}

// Midnight at the start of the history's last day, in local time; the cases pass it as both begin
// and end of the commands' range.
QDateTime LastDayBegin(const TScaleHistory& AHistory) {
    return QDateTime(AHistory.LastDay, QTime(0, 0));
}

// A command of the last day with the median number of bearings of that day's commands.
int TypicalCommand(const TScaleHistory& AHistory) {
    // Counts bearings per command of the last day, sorts by count and then id so that ties give a
    // stable pick, and skips half of the commands: with 5 commands the offset is 2 and the
    // third-smallest is taken, and with 4 it is also 2, giving the upper middle.
    return ScaleQueryValue(
               AHistory,
               QStringLiteral("WITH counts AS (SELECT l.id_comset AS id, count(*) AS n "
                              "FROM lodvar.lodset l JOIN lodvar.comset c ON c.id = l.id_comset "
                              "WHERE c.date = '%1' GROUP BY l.id_comset) "
                              "SELECT id FROM counts ORDER BY n, id "
                              "OFFSET (SELECT count(*) / 2 FROM counts) LIMIT 1")
                   .arg(AHistory.LastDay.toString(Qt::ISODate)))
        .toInt();
}

// The detector made for the connection must use the change log with the script and the stamp
// without it; otherwise the case is skipped rather than timing the other source.
void Stamp(benchmark::State& AState, const TScaleHistory& AHistory, bool ASiteScript) {
    EnsureSiteScript(AHistory, ASiteScript);
    TDbConnection connection;
    AHistory.PointAt(connection);
    connection.SetConnected(true);
    const std::unique_ptr<TChangeDetector> detector = MakeChangeDetector(connection);
    if (detector->Source() != (ASiteScript ? TChangeSource::ChangeLog : TChangeSource::Stamp)) {
        AState.SkipWithError("the detector is not the one asked for");
        return;
    }
    detector->Check(connection); // sets what "unchanged" means
    for (auto _ : AState)
        benchmark::DoNotOptimize(detector->Check(connection));
}

// Throws EDatabaseError unless the statement either completed as a command or returned rows.
void Exec(PGconn* AConnection, const QByteArray& ASql) {
    const TPgResult result(PQexec(AConnection, ASql.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw EDatabaseError(PgResultError(result.get(), AConnection));
}

// Focuses the median command of the last day and starts the live mode with notifications and no
// coalescing. Each run inserts a copy of one of that command's bearings and waits until the reads
// asked for after the commit have finished. The copy is then deleted, untimed, and the run waits
// for the reads this causes and for quiet, so every run starts from the same rows.
void LiveOneBearing(benchmark::State& AState, const TScaleHistory& AHistory) {
    EnsureSiteScript(AHistory, true);
    const int command = TypicalCommand(AHistory);
    TDMQueries dm;
    AHistory.PointAt(*dm.cnn);
    // Opens only the last day's commands, so the command picked above is among the rows walked
    // next.
    RefreshScaleCommands(dm, LastDayBegin(AHistory), LastDayBegin(AHistory));
    // The command is the focused one, its details shown.
    for (dm.qCommands->First(); !dm.qCommands->Eof(); dm.qCommands->Next())
        if (DMFields::Commands::Id.Read(*dm.qCommands) == command)
            break;
    // Close before setting the parameter, so that Open reads the focused command's details.
    for (TDbQuery* detail : {dm.qLodvarsByCommand, dm.qIntersections}) {
        detail->Close();
        detail->ParamByName(DMParams::CommandId).AsInteger(command);
        detail->Open();
    }
    TLiveChanges live;
    // Without a delay, a look follows each notification at once, and the timed span is not
    // stretched by waiting.
    live.SetCoalesceDelay(0ms);
    live.SetInterval(1h); // notifications only: no poll falls into a timed run
    TLiveQueries queries(dm, live);
    TLiveReads reads(queries);
    live.Start(dm.cnn->Settings());
    // Both conditions are needed: reads still running from the initial load would otherwise be
    // counted in the first run.
    if (!TLiveReads::Await([&] { return live.Status().State == TLiveStatus::TState::Listening; }) ||
        !TLiveReads::Await([&] { return reads.Quiet(); })) {
        AState.SkipWithError("the live mode did not settle");
        return;
    }
    // Where a run's time goes, summed over the runs: commit to the look's report on this
    // thread (notification, look, hand-over), then to the last take-over (the reads), and
    // the take-overs themselves.
    QElapsedTimer clock;
    double toChangedMs = 0;
    double readsMs = 0;
    double takeOverMs = 0;
    QElapsedTimer takeOver;
    bool timing = false;
    // Changed is handled on this thread; only reports inside a timed run add to toChangedMs, so
    // the look caused by the untimed delete is left out.
    QObject::connect(&live, &TLiveChanges::Changed, [&] {
        if (timing)
            toChangedMs += double(clock.nsecsElapsed()) / 1e6;
    });
    // The stopwatch restarts on every TakingOver, so each added span runs from a TakingOver to the
    // following TakenOver.
    QObject::connect(&queries, &TLiveQueries::TakingOver, [&] { takeOver.start(); });
    QObject::connect(&queries, &TLiveQueries::TakenOver, [&] {
        if (timing)
            takeOverMs += double(takeOver.nsecsElapsed()) / 1e6;
    });
    // The writes go through their own superuser connection, apart from dm's connection and the
    // live worker's.
    const TPgConn writer = AHistory.ConnectAsSuperuser();
    // Copies one existing bearing of the command and returns the new id for the delete; a command
    // without bearings inserts no row, which the check in the loop turns into a skip.
    const QByteArray insert =
        QStringLiteral("INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, "
                       "lodvar) SELECT id_comset, id_arm, date, time, arm_name, lodvar "
                       "FROM lodvar.lodset WHERE id_comset = %1 LIMIT 1 RETURNING id")
            .arg(command)
            .toUtf8();
    for (auto _ : AState) {
        const TPgResult inserted(PQexec(writer.get(), insert.constData()));
        if (PQresultStatus(inserted.get()) != PGRES_TUPLES_OK || PQntuples(inserted.get()) != 1) {
            AState.SkipWithError("the bearing could not be inserted");
            return;
        }
        // PQexec has returned, so the single statement has been committed and the clock runs from
        // the commit.
        clock.start();
        timing = true;
        const double changedBefore = toChangedMs;
        // The count of reads asked so far is taken before waiting, so reads that began before the
        // commit do not end the wait.
        const int asked = reads.Asked();
        if (!TLiveReads::Await([&] { return reads.FinishedSince(asked); }) || reads.Failed() > 0) {
            AState.SkipWithError("the new bearing was not taken over");
            return;
        }
        const double elapsedMs = double(clock.nsecsElapsed()) / 1e6;
        timing = false;
        AState.SetIterationTime(elapsedMs / 1e3);
        // The reads share is the whole run minus what this run added to toChangedMs: 40 ms in all
        // with the Changed report at 15 ms gives 25 ms of reads.
        readsMs += elapsedMs - (toChangedMs - changedBefore);
        const int askedBefore = reads.Asked();
        Exec(writer.get(), QByteArray("DELETE FROM lodvar.lodset WHERE id = ") +
                               PQgetvalue(inserted.get(), 0, 0));
        // These reads must finish before the next insert, or they would land in the next run's
        // span.
        if (!TLiveReads::Await([&] { return reads.FinishedSince(askedBefore) && reads.Quiet(); })) {
            AState.SkipWithError("the removed bearing was not taken over");
            return;
        }
    }
    // Row count of the command's bearings query after the last run, once the copy has been removed
    // again.
    AState.counters["bearings"] = dm.qLodvarsByCommand->RecordCount();
    // kAvgIterations divides each sum by the number of iterations, turning the totals into per-run
    // values.
    const auto perRun = [&](double AMs) {
        return benchmark::Counter(AMs, benchmark::Counter::kAvgIterations);
    };
    AState.counters["to_changed_ms"] = perRun(toChangedMs);
    AState.counters["reads_ms"] = perRun(readsMs);
    AState.counters["take_over_ms"] = perRun(takeOverMs);
}

// The three statements a live refresh sends for a changed command (its row by key with
// the grid's range and mode, its bearings, its fixes), one after another with plain
// libpq: the server's work and the round trips, without the client's.
void BareLiveReads(benchmark::State& AState, const TScaleHistory& AHistory) {
    // The id and the day as text, the form libpq's text parameters take; the day is passed for
    // both ends of the range.
    const QByteArray command = QByteArray::number(TypicalCommand(AHistory));
    const QByteArray day = AHistory.LastDay.toString(Qt::ISODate).toLatin1();
    TDMQueries dm;
    std::vector<std::pair<QByteArray, std::vector<TDbParamValue>>> reads;
    // The command is passed as a one-element array literal, so an id of 17 becomes {17}; the mode
    // is the commands query's own parameter value.
    reads.push_back({"SELECT * FROM lodvar.tbl_fn_get_commands_by_id($1::integer[], "
                     "$2::timestamp, $3::timestamp, $4::integer)",
                     {'{' + command + '}', day, day,
                      dm.qCommands->ParamByName(DMParams::CommandsQueryMode).Value()}});
    // Statements and values come from the queries' FetchRequest, so they match what those queries
    // send for the command.
    for (TDbQuery* detail : {dm.qLodvarsByCommand, dm.qIntersections}) {
        detail->ParamByName(DMParams::CommandId).AsInteger(command.toInt());
        const TDbFetchRequest request = detail->FetchRequest();
        reads.push_back({request.Statement, request.Values});
    }
    const TPgConn conn = AHistory.ConnectAsClient();
    for (auto _ : AState)
        for (const auto& [sql, values] : reads) {
            // Each value becomes a text parameter; a value without content is passed as a null
            // pointer, which libpq sends as SQL NULL.
            std::vector<const char*> params;
            for (const TDbParamValue& value : values)
                params.push_back(value ? value->constData() : nullptr);
            ReadAllRows(conn.get(), sql.constData(), params);
        }
}

// The bearings counter keeps the row count of the last iteration.
void BareOneCommand(benchmark::State& AState, const TScaleHistory& AHistory) {
    const QByteArray command = QByteArray::number(TypicalCommand(AHistory));
    const TPgConn conn = AHistory.ConnectAsClient();
    int bearings = 0;
    for (auto _ : AState) {
        ReadAllRows(conn.get(), "SELECT * FROM lodvar.comset WHERE id = $1", {command.constData()});
        bearings = ReadAllRows(conn.get(), "SELECT * FROM lodvar.lodset WHERE id_comset = $1",
                               {command.constData()});
    }
    AState.counters["bearings"] = bearings;
}

// CPU time (user and system, seconds) the processes have used so far.
double CpuSeconds(const std::vector<int>& APids) {
    // Ticks are summed over the pids and divided by the tick rate; a process whose stat file
    // cannot be opened, for example one that has exited, adds nothing.
    double ticks = 0;
    for (const int pid : APids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command name in parentheses: state, then utime and stime as the 12th
        // and 13th fields.
        const QByteArray text = stat.readAll();
        // Splitting after the last ')' and the space after it keeps spaces or parentheses in the
        // command name from shifting the fields; the state is then at index 0, and utime and stime
        // are at 11 and 12.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields.at(11).toDouble() + fields.at(12).toDouble();
    }
    // _SC_CLK_TCK is ticks per second, so 250 ticks at 100 per second are 2.5 s.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The clients' backends are found by the application name the live worker sets; string_agg joins
// their pids with commas.
std::vector<int> LiveBackends(const TScaleHistory& AHistory) {
    const QString list = ScaleQueryValue(
        AHistory, QStringLiteral("SELECT string_agg(pid::text, ',') FROM pg_stat_activity "
                                 "WHERE application_name = '%1'")
                      .arg(QString::fromLatin1(TLiveWorker::ApplicationName)));
    std::vector<int> pids;
    for (const QString& pid : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pids.push_back(pid.toInt());
    return pids;
}

// Starts LiveClients change watchers, each polling every LiveClientInterval, then times the
// one-day refresh. Their backends' CPU is read from /proc before and after, so the database server
// has to run on this machine.
void RefreshWithLiveClients(benchmark::State& AState, const TScaleHistory& AHistory) {
    EnsureSiteScript(AHistory, true);
    TDMQueries dm;
    AHistory.PointAt(*dm.cnn);
    std::vector<std::unique_ptr<TLiveChanges>> clients;
    for (int i = 0; i < LiveClients; ++i) {
        clients.push_back(std::make_unique<TLiveChanges>());
        clients.back()->SetInterval(LiveClientInterval);
        clients.back()->Start(dm.cnn->Settings());
    }
    const auto allListening = [&] {
        for (const auto& client : clients)
            if (client->Status().State != TLiveStatus::TState::Listening)
                return false;
        return true;
    };
    std::vector<int> pids;
    if (!TLiveReads::Await(allListening) ||
        (pids = LiveBackends(AHistory), int(pids.size()) != LiveClients)) {
        AState.SkipWithError("the live clients did not all connect");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds(pids);
    for (auto _ : AState) {
        // Delivers events queued for this thread between refreshes, so that they do not pile up
        // over the timed period.
        QCoreApplication::processEvents();
        RefreshScaleCommands(dm, LastDayBegin(AHistory), LastDayBegin(AHistory));
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Backend CPU seconds over wall seconds, in per cent of one core: 3 s of CPU in 60 s gives 5.
    AState.counters["server_cpu_pct"] = 100.0 * (CpuSeconds(pids) - cpuBefore) / seconds;
    AState.counters["seconds"] = seconds;
    // Checked after the figures are set; a client that stopped listening makes them doubtful, so
    // the case is reported as an error.
    if (!allListening())
        AState.SkipWithError("a live client stopped listening");
}

} // namespace

// RegisterScaleCase registers each case once per history. live_one_bearing takes its times from
// SetIterationTime over 30 iterations. The run with clients is registered for the last, full
// history alone and runs at least LiveClientsFor, so each client polls about 30 times at a 2 s
// interval.
void RegisterLiveCases() {
    for (benchmark::internal::Benchmark* c :
         RegisterScaleCase("stamp_fallback",
                           [](benchmark::State&s, const TScaleHistory&h) { Stamp(s, h, false); }))
        c->Repetitions(3)->DisplayAggregatesOnly(true);
    for (benchmark::internal::Benchmark* c : RegisterScaleCase(
             "stamp_log", [](benchmark::State&s, const TScaleHistory&h) { Stamp(s, h, true); }))
        c->Repetitions(3)->DisplayAggregatesOnly(true);
    for (benchmark::internal::Benchmark* c : RegisterScaleCase("live_one_bearing", LiveOneBearing))
        c->UseManualTime()->Iterations(30)->Repetitions(3)->DisplayAggregatesOnly(true);
    for (benchmark::internal::Benchmark* c : RegisterScaleCase("bare_one_command", BareOneCommand))
        c->Repetitions(3)->DisplayAggregatesOnly(true);
    for (benchmark::internal::Benchmark* c : RegisterScaleCase("bare_live_reads", BareLiveReads))
        c->Repetitions(3)->DisplayAggregatesOnly(true);
    const TScaleHistory& full = ScaleHistories().back();
    benchmark::RegisterBenchmark(
        (full.Label + "/refresh_1day_live_clients").c_str(),
        [](benchmark::State& s) { RefreshWithLiveClients(s, ScaleHistories().back()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime() // the refresh waits for the server, mostly: its own thread's CPU is small
        ->MinTime(double(LiveClientsFor.count()));
}

// Times are looked up by the label and case name under which the cases were registered.
void PrintLiveRatios(const TSummaryReporter& ATimes) {
    std::printf("live mode:\n");
    const auto time = [&](const TScaleHistory& h, const char* ACase) {
        return ATimes.Time(h.Label + "/" + ACase);
    };
    for (const TScaleHistory& h : ScaleHistories()) {
        const std::string at = " (" + h.Label + ")";
        PrintScaleRatio(("stamp_log / pk_lookup" + at).c_str(), time(h, "stamp_log"),
                        time(h, "pk_lookup"), "(target <= 3)");
        PrintScaleRatio(("stamp_fallback / pk_lookup" + at).c_str(), time(h, "stamp_fallback"),
                        time(h, "pk_lookup"), "(target <= 3)");
        PrintScaleRatio(("live_one_bearing / bare" + at).c_str(), time(h, "live_one_bearing"),
                        time(h, "bare_one_command"), "(target <= 2)");
    }
    const TScaleHistory& small = ScaleHistories().front();
    const TScaleHistory& full = ScaleHistories().back();
    // Each stamp on the full history against the small one: a ratio near 1 means that a look's
    // cost hardly grows with the history.
    for (const char* stamp : {"stamp_log", "stamp_fallback"})
        PrintScaleRatio((std::string(stamp) + ", 100 % / 10 %").c_str(), time(full, stamp),
                        time(small, stamp), "(target <= 1.2)");
    PrintScaleRatio("refresh_1day, 50 clients / idle", time(full, "refresh_1day_live_clients"),
                    time(full, "refresh_1day"), "(target <= 1.5)");
}
