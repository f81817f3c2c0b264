// The live mode's cases of the scale benchmark (see README.md):
// - stamp_log, stamp_fallback: one look of the change detection with the site script
//   db/notify.sql (its change log) and without it (the fallback stamp), nothing changed.
// - live_one_bearing: a bearing arrives in the focused command of the one-day range
//   shown; from its commit to the commands and the command's bearings and intersections
//   taken over by the session's queries, as the window's live mode has it done
//   (TLiveChanges on its worker, TLiveQueries merging; notifications, no coalescing
//   delay). The bearing goes again between runs, untimed. Counters, per run: to_changed_ms
//   (commit to the look's report on the caller's thread), reads_ms (from there to the
//   last take-over), take_over_ms (the take-overs alone, within reads_ms).
// - bare_one_command: that command's row and its bearings read with plain libpq.
// - bare_live_reads: the three statements the live refresh sends for that command, one
//   after another with plain libpq.
// - refresh_1day_live_clients (the full history only): the window's one-day refresh while
//   LiveClients services (TLiveChanges without windows) poll every LiveClientInterval;
//   its counter server_cpu_pct is the CPU the clients' server backends used meanwhile, in
//   per cent of one core.
#pragma once

#include "BenchSupport.h"

#include <chrono>

constexpr int LiveClients = 50;
constexpr std::chrono::seconds LiveClientInterval{2};
constexpr std::chrono::seconds LiveClientsFor{60};

void RegisterLiveCases();
// Summary lines: the stamps against a primary-key lookup and across the histories, the
// live refresh against the bare read, the refresh with the clients against it idle.
void PrintLiveRatios(const TSummaryReporter& ATimes);
