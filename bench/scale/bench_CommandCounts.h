// The bearing counts of the commands function, counted in one pass and by a probe per
// command, side by side (bench_CommandCounts.cpp).
#pragma once

// Registers commands_pass_* and commands_probes_* for one day and seven days.
void RegisterCommandCountCases();
