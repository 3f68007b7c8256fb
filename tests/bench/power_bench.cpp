// One PowerPlans::GetActive, the query the tick makes every second, against
// the real power-profiles-daemon on a private bus, once the adapter knows
// the profile; and what it costs when the daemon is missing or does not
// answer (the adapter answers from what it knows, without waiting).

#include "power/PowerPlans.h"
#include "support/DbusRig.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// One rig for the whole run: the benchmark functions are entered many
// times. It ends its processes at exit.
testsupport::DbusRig& Rig() {
  static testsupport::DbusRig rig;
  return rig;
}

// Turns the event loop until the adapter's answers have come in.
bool PlanBecomes(const PowerPlans& plans, bool known) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    if ((plans.GetActive() != kPlanNone) == known) return true;
  }
  return false;
}

void MeasureGetActive(benchmark::State& state, bool known) {
  const PowerPlans plans;
  if (!PlanBecomes(plans, known)) {
    state.SkipWithError("the plan did not settle");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(plans.GetActive());
}

void BM_PowerPlansGetActive_Daemon(benchmark::State& state) {
  if (!Rig().StartPowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  MeasureGetActive(state, true);
}
BENCHMARK(BM_PowerPlansGetActive_Daemon)->Unit(benchmark::kMicrosecond);

void BM_PowerPlansGetActive_NoDaemon(benchmark::State& state) {
  Rig().StopPowerProfiles();
  MeasureGetActive(state, false);
}
BENCHMARK(BM_PowerPlansGetActive_NoDaemon)->Unit(benchmark::kMicrosecond);

// Stopped right after its profile was read: no read waits on it.
void BM_PowerPlansGetActive_StalledDaemon(benchmark::State& state) {
  const PowerPlans plans;
  if (!Rig().StartPowerProfiles() || !PlanBecomes(plans, true) || !Rig().PausePowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(plans.GetActive());
  Rig().ResumePowerProfiles();
}
BENCHMARK(BM_PowerPlansGetActive_StalledDaemon)->Unit(benchmark::kMicrosecond);

}  // namespace
