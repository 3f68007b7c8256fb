// The sampling a tick makes once a second, all together: the battery read
// on a fixture tree, one processor counter collection with its formatted
// value and one memory query on the real /proc, and the active plan from the
// real power-profiles-daemon on a private bus, as the adapter keeps it from
// the daemon's signals.

#include "battery/BatteryDevice.h"
#include "battery/fixtures/SupplyTree.h"
#include "monitor/model/CounterQuery.h"
#include "platform/proc/MemoryStatus.h"
#include "platform/sysfs/BatteryClass.h"
#include "power/PowerPlans.h"
#include "support/DbusRig.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_SamplingPass(benchmark::State& state) {
  static testsupport::DbusRig rig;
  if (!rig.StartPowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::EnergyBattery());
  tree.Add("AC", batterytest::Mains(true));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  platform::ScopedService<platform::BatteryClass> service(batteries);
  BatteryDevice battery(nullptr);
  battery.Enumerate();
  CounterQuery counters;
  counters.Add("\\Processor(_Total)\\% Processor Time", "CPU_A");
  counters.Collect();
  const PowerPlans plans;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (plans.GetActive() == kPlanNone && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
  }
  if (plans.GetActive() == kPlanNone) {
    state.SkipWithError("the plan did not become known");
    return;
  }
  BatteryReading reading{};
  platform::MEMORYSTATUSEX memory{};
  for (auto _ : state) {
    counters.Collect();
    benchmark::DoNotOptimize(counters.Value("CPU_A"));
    memory.dwLength = sizeof memory;
    benchmark::DoNotOptimize(platform::Service<platform::MemoryStatus>::Get().GlobalMemoryStatusEx(memory));
    benchmark::DoNotOptimize(plans.GetActive());
    benchmark::DoNotOptimize(battery.Read(reading));
  }
  rig.StopPowerProfiles();
}
BENCHMARK(BM_SamplingPass)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
