// Fix estimation for 1 000 bearings (and for a typical handful), well under the time of
// one map redraw; and the same with a tenth of the bearings spoilt by 20 degrees, where the
// outliers are named and the largest agreeing group is sought as well.
#include "SyntheticNetwork.h"
#include "geo/FixEstimate.h"

#include <benchmark/benchmark.h>

namespace {

void Estimate(benchmark::State& state, int spoiltEvery) {
    synthetic::TRandom random(1000);
    const synthetic::TNetwork net = synthetic::RandomNetwork(random, int(state.range(0)), 1, 3);
    std::vector<TFixBearing> bearings = synthetic::Measured(net, random);
    for (std::size_t i = 0; spoiltEvery > 0 && i < bearings.size(); i += std::size_t(spoiltEvery))
        bearings[i].BearingDegrees += 20;
    for (auto _ : state) {
        TFixEstimate fix = EstimateFix(bearings);
        benchmark::DoNotOptimize(fix);
        if (!fix.IsFix())
            state.SkipWithError("no fix");
    }
}

void BM_EstimateFix(benchmark::State& state) {
    Estimate(state, 0);
}
BENCHMARK(BM_EstimateFix)->Arg(8)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_EstimateFixWithOutliers(benchmark::State& state) {
    Estimate(state, 10);
}
BENCHMARK(BM_EstimateFixWithOutliers)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
