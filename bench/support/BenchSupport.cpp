/*
 * Loads the demo data on the test server, and provides a console reporter that records each
 * benchmark function's adjusted real and CPU time as runs arrive. After the console table is
 * finished, the reporter hands itself to the summary callback, which reads those times back by
 * function name. A name that never reported reads as 0.
 */
#include "BenchSupport.h"

#include "PgTestServer.h"

#include <utility>

void LoadDemoCommands(int ACommands) {
    auto& server = TPgTestServer::Instance();
    server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("demo.sql")));
    // ANALYZE runs in the same call as the generator, so the planner's statistics already cover
    // the new rows.
    server.ExecAsSuperuser(
        QStringLiteral("SELECT lodvar.demo_generate(%1); ANALYZE").arg(ACommands));
}

TSummaryReporter::TSummaryReporter(TSummary ASummary)
    : ConsoleReporter(OO_Tabular), FSummary(std::move(ASummary)) {}

double TSummaryReporter::Time(const std::string& AFunction) const {
    const auto found = FTimes.find(AFunction);
    return found == FTimes.end() ? 0 : found->second;
}

double TSummaryReporter::CpuTime(const std::string& AFunction) const {
    const auto found = FCpuTimes.find(AFunction);
    return found == FCpuTimes.end() ? 0 : found->second;
}

void TSummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    // With repetitions the median follows the repetitions and stands for them.
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
            // Runs are keyed by function name, so a later median overwrites any repetition stored
            // under the same name.
            FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
            FCpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    ConsoleReporter::ReportRuns(runs);
}

void TSummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    // The summary runs only after the table is finished and every run has been recorded, so its
    // lines print below the table.
    FSummary(*this);
}
