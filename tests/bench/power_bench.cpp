// One PowerPlans::GetActive, the query the tick makes every second, against
// the real power-profiles-daemon on a private bus; and the bound it keeps
// when the daemon is missing or does not answer.

#include "power/PowerPlans.h"
#include "support/DbusRig.h"

#include <benchmark/benchmark.h>

namespace {

// One rig for the whole run: the benchmark functions are entered many
// times. It ends its processes at exit.
testsupport::DbusRig& Rig() {
  static testsupport::DbusRig rig;
  return rig;
}

void MeasureGetActive(benchmark::State& state) {
  const PowerPlans plans;
  for (auto _ : state) benchmark::DoNotOptimize(plans.GetActive());
}

void BM_PowerPlansGetActive_Daemon(benchmark::State& state) {
  if (!Rig().StartPowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  MeasureGetActive(state);
}
BENCHMARK(BM_PowerPlansGetActive_Daemon)->Unit(benchmark::kMicrosecond);

void BM_PowerPlansGetActive_NoDaemon(benchmark::State& state) {
  Rig().StopPowerProfiles();
  MeasureGetActive(state);
}
BENCHMARK(BM_PowerPlansGetActive_NoDaemon)->Unit(benchmark::kMicrosecond);

// Each iteration waits out the call timeout.
void BM_PowerPlansGetActive_StalledDaemon(benchmark::State& state) {
  if (!Rig().StartPowerProfiles() || !Rig().PausePowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  MeasureGetActive(state);
  Rig().ResumePowerProfiles();
}
BENCHMARK(BM_PowerPlansGetActive_StalledDaemon)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
