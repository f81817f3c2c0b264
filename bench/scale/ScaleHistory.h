// Histories of a generated network for the scale benchmark: databases of the throwaway
// test cluster (TPgTestServer), each loaded with the schema and the same network
// (lodvar-scale-data's generator, same seed and last day) over a different number of
// days. The last days of every history hold the same commands and bearings, so a range
// there shows the same rows whatever lies before it.
//
// A case is a function of the benchmark state and a history; RegisterScaleCase registers
// it once per history as "<history>/<case>", so its figures stand side by side.
#pragma once

#include "data/PgHandles.h"

#include <QDate>
#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

class TDbConnection;
class TDMQueries;
class QDateTime;

struct TScaleHistory {
    std::string Label; // "history_10" (10 % of the full history)
    QString Database;  // of the test cluster, e.g. "lodvar_h10"
    int Days = 0;
    QDate LastDay;

    // The connection of a client: the role "lodvar" on this history's database.
    void PointAt(TDbConnection& AConnection) const;
    // A plain blocking libpq connection as "lodvar", for bare reads.
    TPgConn ConnectAsClient() const;
    // As the superuser, for writes (what a network's own software does).
    TPgConn ConnectAsSuperuser() const;
};

// The histories the benchmark compares: 10 % and 100 % of the full history (365 days of
// 2 740 commands; LODVAR_SCALE_DAYS and LODVAR_SCALE_PER_DAY change them).
const std::vector<TScaleHistory>& ScaleHistories();

// Creates each history's database on the test server and loads it, printing the load
// times to standard error; the schema comes from db/schema.sql or, when set, the file
// named by LODVAR_SCALE_SCHEMA (to measure another version of it). Raises Exception.
void LoadScaleHistories();

using TScaleCase = std::function<void(benchmark::State&, const TScaleHistory&)>;

// Registers ACase for every history as "<history label>/<AName>", timed in milliseconds;
// returns the registrations so that a caller can set more (e.g. MinTime).
std::vector<benchmark::internal::Benchmark*> RegisterScaleCase(const std::string& AName,
                                                               const TScaleCase& ACase);

// The first column of the first row of a statement run as the superuser on the history.
QString ScaleQueryValue(const TScaleHistory& AHistory, const QString& ASql);

// Runs ASql with the parameters (text, NULL for a null pointer) and reads every value of
// every row as a client must (each value's text and length); returns the rows. Raises
// Exception with the server's message when the statement fails.
int ReadAllRows(PGconn* AConnection, const char* ASql, const std::vector<const char*>& AParams);

// The window's refresh of the commands of the range ("Оновити"): controls disabled, close,
// dates set, open, controls enabled, up to the commands' model's reset.
void RefreshScaleCommands(TDMQueries& ADm, const QDateTime& ABegin, const QDateTime& AEnd);

// One summary line: ATop / ABottom, when both ran.
void PrintScaleRatio(const char* AWhat, double ATop, double ABottom, const char* ATarget);
