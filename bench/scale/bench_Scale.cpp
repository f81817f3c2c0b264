// Cost against history: the same shown rows at 10 % and 100 % of a year of a network.
//
// Per history (see ScaleHistory.h), for one day, seven days, and seven days of commands
// with bearings (mode 2):
// - refresh_*: qCommands through the session's queries as the window's "Оновити" runs it
//   (controls disabled, close, dates set, open, controls enabled), ending when the
//   commands' data source has reset: the model is ready for the grid.
// - bare_*: the same rows, in the same order, read with libpq from a table that holds
//   exactly them (made from the function's own result once, before timing), each value's
//   text and length touched: only the server's scan of those rows, the transfer and
//   libpq's parsing count.
// - grid_bare_*: that table read as refresh_* reads the function (the same query object,
//   its statement swapped): refresh / grid_bare is what the function costs beyond a table
//   scan, grid_bare / bare what the client's own work adds.
// - old_stamp: the change stamp the window's live mode sent before the change detection
//   of the data layer (its text kept here): counts and newest row versions of whole
//   tables.
// - pk_lookup: one command by its primary key, the cheapest statement a poll could make.
// The live mode's own cases are in LiveCases.h.
// After the table: refresh / bare for each range, the stamp / the lookup, and each
// figure at 100 % / at 10 %.
#include "BenchSupport.h"
#include "LiveCases.h"
#include "PgTestServer.h"
#include "ScaleHistory.h"
#include "bench_CommandCounts.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace {

struct TRange {
    const char* Name;
    int Days; // ending with the history's last day
    std::optional<int> Mode;
};

const TRange Ranges[] = {
    {"1day", 1, std::nullopt}, {"7days", 7, std::nullopt}, {"7days_mode2", 7, 2}};

QDateTime RangeBegin(const TScaleHistory& AHistory, const TRange& ARange) {
    return QDateTime(AHistory.LastDay.addDays(1 - ARange.Days), QTime(0, 0));
}

QDateTime RangeEnd(const TScaleHistory& AHistory) {
    return QDateTime(AHistory.LastDay, QTime(0, 0));
}

QString BareTable(const TRange& ARange) {
    return QStringLiteral("bench.commands_%1").arg(QString::fromLatin1(ARange.Name));
}

// The window's old live-mode stamp, one line per table.
constexpr char OldStampSql[] =
    "SELECT concat_ws('/',\n"
    " (SELECT count(*) || '.' || coalesce(max(xmin::text::bigint), 0) FROM lodvar.comset),\n"
    " (SELECT count(*) || '.' || coalesce(max(xmin::text::bigint), 0) FROM lodvar.lodset),\n"
    " (SELECT count(*) || '.' || coalesce(max(xmin::text::bigint), 0) FROM lodvar.arms),\n"
    " (SELECT count(*) || '.' || coalesce(max(xmin::text::bigint), 0) FROM lodvar.units))";

enum class TSource { Function, BareTable };

void Refresh(benchmark::State& AState, const TScaleHistory& AHistory, const TRange& ARange,
             TSource ASource) {
    TDMQueries dm;
    AHistory.PointAt(*dm.cnn);
    if (ASource == TSource::BareTable)
        dm.qCommands->SetSQL({QStringLiteral("SELECT * FROM ") + BareTable(ARange)});
    if (ARange.Mode)
        dm.qCommands->ParamByName(QStringLiteral("CommandsQueryMode")).AsInteger(*ARange.Mode);
    int resets = 0;
    const QObject listener;
    QObject::connect(dm.srcCommands, &QAbstractItemModel::modelReset, &listener, [&] { ++resets; });
    for (auto _ : AState)
        RefreshScaleCommands(dm, RangeBegin(AHistory, ARange), RangeEnd(AHistory));
    AState.counters["rows"] = dm.srcCommands->rowCount();
    if (resets != static_cast<int>(AState.iterations()))
        AState.SkipWithError("the commands' model did not reset once per refresh");
}

void Bare(benchmark::State& AState, const TScaleHistory& AHistory, const TRange& ARange) {
    const TPgConn conn = AHistory.ConnectAsClient();
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + BareTable(ARange)).toUtf8();
    int rows = 0;
    for (auto _ : AState)
        rows = ReadAllRows(conn.get(), sql.constData(), {});
    AState.counters["rows"] = rows;
}

void OldStamp(benchmark::State& AState, const TScaleHistory& AHistory) {
    const TPgConn conn = AHistory.ConnectAsClient();
    for (auto _ : AState)
        ReadAllRows(conn.get(), OldStampSql, {});
}

void PrimaryKeyLookup(benchmark::State& AState, const TScaleHistory& AHistory) {
    const TPgConn conn = AHistory.ConnectAsClient();
    const QByteArray id =
        ScaleQueryValue(AHistory, QStringLiteral("SELECT max(id) / 2 FROM lodvar.comset")).toUtf8();
    for (auto _ : AState)
        ReadAllRows(conn.get(), "SELECT * FROM lodvar.comset WHERE id = $1", {id.constData()});
}

// The bare tables: each range's rows as the function returns them, in its order.
void MakeBareTables() {
    const TPgTestServer& server = TPgTestServer::Instance();
    for (const TScaleHistory& history : ScaleHistories()) {
        server.ExecAsSuperuser(QStringLiteral("CREATE SCHEMA bench; GRANT USAGE ON SCHEMA bench "
                                              "TO lodvar_reader"),
                               history.Database);
        for (const TRange& range : Ranges) {
            const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
            server.ExecAsSuperuser(
                QStringLiteral("CREATE TABLE %1 AS SELECT * FROM lodvar.tbl_fn_get_commands("
                               "'%2', '%3', %4); GRANT SELECT ON %1 TO lodvar_reader")
                    .arg(BareTable(range), RangeBegin(history, range).toString(format),
                         RangeEnd(history).toString(format),
                         range.Mode ? QString::number(*range.Mode) : QStringLiteral("NULL")),
                history.Database);
            server.ExecAsSuperuser(QStringLiteral("VACUUM ANALYZE %1").arg(BareTable(range)),
                                   history.Database);
        }
    }
}

// Other work on a shared machine slows single runs down: each case runs three times and
// its median counts.
void Repeated(const std::vector<benchmark::internal::Benchmark*>& ACases) {
    for (benchmark::internal::Benchmark* c : ACases)
        c->Repetitions(3)->DisplayAggregatesOnly(true);
}

void RegisterCases() {
    for (const TRange& range : Ranges) {
        Repeated(RegisterScaleCase(std::string("refresh_") + range.Name,
                                   [&range](benchmark::State& s, const TScaleHistory& h) {
                                       Refresh(s, h, range, TSource::Function);
                                   }));
        Repeated(RegisterScaleCase(std::string("grid_bare_") + range.Name,
                                   [&range](benchmark::State& s, const TScaleHistory& h) {
                                       Refresh(s, h, range, TSource::BareTable);
                                   }));
        Repeated(RegisterScaleCase(
            std::string("bare_") + range.Name,
            [&range](benchmark::State& s, const TScaleHistory& h) { Bare(s, h, range); }));
    }
    Repeated(RegisterScaleCase("old_stamp", OldStamp));
    Repeated(RegisterScaleCase("pk_lookup", PrimaryKeyLookup));
    RegisterCommandCountCases();
    RegisterLiveCases();
}

void PrintRatios(const TSummaryReporter& ATimes) {
    const auto time = [&](const TScaleHistory& h, const std::string& ACase) {
        return ATimes.Time(h.Label + "/" + ACase);
    };
    for (const TScaleHistory& h : ScaleHistories()) {
        std::printf("%s (%d days):\n", h.Label.c_str(), h.Days);
        for (const TRange& range : Ranges) {
            const std::string name = range.Name;
            const std::string refresh = "refresh_" + name;
            const std::string grid = "grid_bare_" + name;
            const std::string bare = "bare_" + name;
            PrintScaleRatio(("refresh / bare, " + name).c_str(), time(h, refresh), time(h, bare),
                            "(target <= 1.5)");
            PrintScaleRatio(("  refresh / grid_bare, " + name).c_str(), time(h, refresh),
                            time(h, grid), "(the function beyond a table scan)");
            PrintScaleRatio(("  grid_bare / bare, " + name).c_str(), time(h, grid), time(h, bare),
                            "(the client's own work)");
        }
        PrintScaleRatio("old stamp / primary-key lookup", time(h, "old_stamp"),
                        time(h, "pk_lookup"), "");
    }
    const TScaleHistory& small = ScaleHistories().front();
    const TScaleHistory& full = ScaleHistories().back();
    std::printf("%s / %s:\n", full.Label.c_str(), small.Label.c_str());
    for (const TRange& range : Ranges)
        for (const char* kind : {"refresh_", "grid_bare_", "bare_"}) {
            const std::string name = kind + std::string(range.Name);
            PrintScaleRatio(name.c_str(), time(full, name), time(small, name), "");
        }
    PrintScaleRatio("old_stamp", time(full, "old_stamp"), time(small, "old_stamp"), "");
    PrintScaleRatio("pk_lookup", time(full, "pk_lookup"), time(small, "pk_lookup"), "");
    PrintLiveRatios(ATimes);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        LoadScaleHistories();
        MakeBareTables();
        RegisterCases();
        TSummaryReporter reporter(PrintRatios);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    TPgTestServer::Shutdown();
    return status;
}
