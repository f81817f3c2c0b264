// Reading the bearings of a week (1 M rows, generated on the test server outside the timed
// part) with the compact reader, beside a bare libpq read of the same statement and rows
// in the same run. Prints the time ratio and the memory per bearing: what the set keeps,
// what libpq holds for a whole result and for one of the reader's chunks.
#include "BenchSupport.h"
#include "PgTestServer.h"
#include "data/BearingRangeReader.h"
#include "data/PgHandles.h"
#include "data/uDbConnection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Bearings = 1000000;
const QDate First(2027, 1, 1);
const QDate Last(2027, 1, 7);

// The reader's statement without its cursor.
constexpr char Statement[] = "SELECT p.id, p.id_comset, a.id_unit, p.lodvar, p.date, p.time,\n"
                             "       c.frequency\n"
                             "FROM lodvar.lodset p\n"
                             "JOIN lodvar.comset c ON c.id = p.id_comset\n"
                             "LEFT JOIN lodvar.arms a ON a.id = p.id_arm\n"
                             "WHERE c.date BETWEEN $1 AND $2";

// 40 stations, 200 000 commands over the week, five bearings each.
void Generate() {
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral(
            "SELECT setseed(0.5);"
            "INSERT INTO lodvar.units (id, name, x_coord, y_coord)"
            " SELECT 1000 + s, 'U' || s, 45.5 + random() * 9.5, 24 + random() * 22.5"
            " FROM generate_series(1, 40) s;"
            "INSERT INTO lodvar.arms (id, name, id_unit)"
            " SELECT 1000 + s, 'A' || s, 1000 + s FROM generate_series(1, 40) s;"
            "INSERT INTO lodvar.comset (id, id_arm, date, time, day_num, frequency)"
            " SELECT 100000 + c, 1001, DATE '2027-01-01' + c % 7,"
            "        make_time(c % 24, c % 60, 0), c, (140 + c % 20) || '.000 МГц'"
            " FROM generate_series(1, %1) c;"
            "INSERT INTO lodvar.lodset (id_comset, id_arm, date, time, arm_name, lodvar)"
            " SELECT 100000 + g / 5 + 1, 1001 + g % 40, DATE '2027-01-01' + (g / 5 + 1) % 7,"
            "        make_time((g / 5 + 1) % 24, (g / 5 + 1) % 60, g % 5), 'A', g * 7 % 360"
            " FROM generate_series(0, %2) g;"
            "ANALYZE;")
            .arg(Bearings / 5)
            .arg(Bearings - 1));
}

size_t GBareBytes = 0;  // libpq's result of the bare read
size_t GChunkBytes = 0; // libpq's result of one chunk of the reader
size_t GSetBytes = 0;   // the reader's set
size_t GSetBearings = 0;

void BM_BareLibpq(benchmark::State& state) {
    TPgConn conn(PQconnectdb(TPgTestServer::Instance().LodvarConnInfo().constData()));
    const QByteArray first = First.toString(Qt::ISODate).toLatin1();
    const QByteArray last = Last.toString(Qt::ISODate).toLatin1();
    const char* values[] = {first.constData(), last.constData()};
    for (auto _ : state) {
        TPgResult result(
            PQexecParams(conn.get(), Statement, 2, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(result.get()));
            return;
        }
        size_t bytes = 0;
        const int rows = PQntuples(result.get());
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < 7; ++column)
                bytes += size_t(PQgetlength(result.get(), row, column));
        benchmark::DoNotOptimize(bytes);
        GBareBytes = PQresultMemorySize(result.get());
        state.counters["rows"] = rows;
    }
    state.counters["libpq_bytes_per_row"] = double(GBareBytes) / Bearings;
}

void BM_Reader(benchmark::State& state) {
    TDbConnection cnn;
    TPgTestServer::Instance().PointAt(cnn);
    for (auto _ : state) {
        const auto set = ReadBearingRange(cnn, First, Last);
        GSetBytes = set->ByteSize();
        GSetBearings = set->Count();
        state.counters["bearings"] = double(set->Count());
    }
    state.counters["set_bytes_per_bearing"] = double(GSetBytes) / double(GSetBearings);
    // One chunk as the reader fetches it, for what libpq holds at a time.
    cnn.Execute("BEGIN", {});
    cnn.Execute(QByteArray("DECLARE probe NO SCROLL CURSOR FOR ") + Statement,
                {First.toString(Qt::ISODate).toLatin1(), Last.toString(Qt::ISODate).toLatin1()});
    const TPgResult chunk = cnn.Execute("FETCH 50000 FROM probe", {});
    GChunkBytes = PQresultMemorySize(chunk.get());
    cnn.Execute("ROLLBACK", {});
    state.counters["libpq_chunk_MB"] = double(GChunkBytes) / 1e6;
}

// The reader's first step alone: the count that may refuse the range.
void BM_CountOnly(benchmark::State& state) {
    TDbConnection cnn;
    TPgTestServer::Instance().PointAt(cnn);
    for (auto _ : state)
        cnn.Execute(
            "SELECT count(*) FROM lodvar.lodset p JOIN lodvar.comset c ON c.id = "
            "p.id_comset WHERE c.date BETWEEN $1 AND $2",
            {First.toString(Qt::ISODate).toLatin1(), Last.toString(Qt::ISODate).toLatin1()});
}

// Three reads each: a read takes seconds, and the machine is shared.
BENCHMARK(BM_BareLibpq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CountOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void PrintRatios(const TSummaryReporter& times) {
    const double bare = times.Time("BM_BareLibpq");
    if (bare <= 0 || GSetBearings == 0)
        return;
    std::printf("time reader / bare libpq:          %.3f (target <= 1.5)\n"
                "set, bytes per bearing:            %.1f (target <= 64)\n"
                "libpq, whole result, per row:      %.1f bytes\n"
                "libpq, one chunk of 50 000 rows:   %.1f MB (the reader's peak beside its set)\n",
                times.Time("BM_Reader") / bare, double(GSetBytes) / double(GSetBearings),
                double(GBareBytes) / Bearings, double(GChunkBytes) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Generate();
    TSummaryReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    TPgTestServer::Shutdown();
    return 0;
}
