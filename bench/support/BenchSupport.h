// Set-up shared by the benchmarks on the test server: the demo data, and a console reporter
// that keeps each benchmark's times for the ratios printed after the table.
#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Loads the demo data with ACommands generated commands, then refreshes the planner's
// statistics so that every run meets the same plans.
void LoadDemoCommands(int ACommands);

class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    // Prints the summary after the table, from the times of the runs.
    using TSummary = std::function<void(const TSummaryReporter&)>;

    explicit TSummaryReporter(TSummary ASummary);

    // Real and CPU time of one iteration of the benchmark function, in the unit it reports
    // in (the median of its repetitions when it is repeated); 0 if it did not run.
    double Time(const std::string& AFunction) const;
    double CpuTime(const std::string& AFunction) const;

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    TSummary FSummary;
    std::map<std::string, double> FTimes;
    std::map<std::string, double> FCpuTimes;
};
