// Two ways of counting the shown commands' bearings, side by side in one run (so that the
// load of a shared machine weighs on both alike; run with
// --benchmark_enable_random_interleaving=true to mix their repetitions):
// - commands_pass_*: the schema's commands function as a client reads it with libpq
//   (every value's text and length touched); it counts in one ordered pass over the
//   bearings' index between the smallest and the largest shown id.
// - commands_probes_*: the same function with one index probe per shown command, made
//   beside it in the history's database before timing.
// Each is compared with bare_* of bench_Scale.cpp, which reads the same rows from a table.
#include "bench_CommandCounts.h"

#include "PgTestServer.h"
#include "ScaleHistory.h"

#include <QByteArray>
#include <QString>

namespace {

// The function with a count probe per shown command, under a name of its own.
const QString ProbesFunction = QStringLiteral(R"(
CREATE OR REPLACE FUNCTION lodvar.tbl_fn_get_commands_probes(
    p_DateBegin timestamp, p_DateEnd timestamp, p_CommandsQueryMode integer DEFAULT NULL)
RETURNS TABLE (
    _lodvar_cnt bigint, _id integer, _id_arm integer, _date date, _time time,
    _day_num integer, _arm_name text, _frequency text, _note text, _address text,
    _command_uuid uuid, _create_date timestamp)
LANGUAGE plpgsql STABLE
SET random_page_cost = 1.1
SET jit = off
AS $$
BEGIN
    RETURN QUERY
    SELECT n.cnt, c.id, c.id_arm, c.date, c.time, c.day_num, a.name,
           c.frequency, c.note, c.address, c.command_uuid, c.create_date
      FROM lodvar.comset c
      JOIN lodvar.arms a ON a.id = c.id_arm
     CROSS JOIN LATERAL (SELECT count(*) AS cnt
                           FROM lodvar.lodset l WHERE l.id_comset = c.id) n
     WHERE c.date BETWEEN coalesce(p_DateBegin::date, '-infinity')
                      AND coalesce(p_DateEnd::date, 'infinity')
       AND (p_CommandsQueryMode IS DISTINCT FROM 2 OR n.cnt > 0)
       AND (p_CommandsQueryMode IS DISTINCT FROM 3 OR n.cnt = 0)
     ORDER BY c.date DESC, c.time DESC, c.id DESC;
END;
$$;
GRANT EXECUTE ON FUNCTION lodvar.tbl_fn_get_commands_probes TO lodvar_reader;
)");

void ReadCommands(benchmark::State& AState, const TScaleHistory& AHistory, const char* AFunction,
                  int ADays) {
    const QByteArray sql = QStringLiteral("SELECT * FROM %1($1, $2, NULL)")
                               .arg(QString::fromLatin1(AFunction))
                               .toUtf8();
    const QByteArray begin = AHistory.LastDay.addDays(1 - ADays).toString(Qt::ISODate).toUtf8();
    const QByteArray end = AHistory.LastDay.toString(Qt::ISODate).toUtf8();
    const TPgConn conn = AHistory.ConnectAsClient();
    int rows = 0;
    for (auto _ : AState)
        rows = ReadAllRows(conn.get(), sql.constData(), {begin.constData(), end.constData()});
    AState.counters["rows"] = rows;
}

void RegisterCountCases(const char* AName, int ADays) {
    const auto repeated = [](const std::vector<benchmark::internal::Benchmark*>& ACases) {
        for (benchmark::internal::Benchmark* c : ACases)
            c->Repetitions(5)->DisplayAggregatesOnly(true);
    };
    repeated(RegisterScaleCase(std::string("commands_pass_") + AName,
                               [ADays](benchmark::State& s, const TScaleHistory& h) {
                                   ReadCommands(s, h, "lodvar.tbl_fn_get_commands", ADays);
                               }));
    repeated(RegisterScaleCase(std::string("commands_probes_") + AName,
                               [ADays](benchmark::State& s, const TScaleHistory& h) {
                                   TPgTestServer::Instance().ExecAsSuperuser(ProbesFunction,
                                                                             h.Database);
                                   ReadCommands(s, h, "lodvar.tbl_fn_get_commands_probes", ADays);
                               }));
}

} // namespace

void RegisterCommandCountCases() {
    RegisterCountCases("1day", 1);
    RegisterCountCases("7days", 7);
}
