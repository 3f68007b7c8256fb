// One whole tick of the shown panel with every zone open: sampling a
// fixture battery and fixture /proc files, the active plan from the real
// power-profiles-daemon on the private bus, the rules, and the repaint of
// what changed, delivered as the event loop would.

#include "battery/fixtures/SupplyTree.h"
#include "monitor/LumivexDlg.h"
#include "support/DbusRig.h"
#include "support/MonitorHarness.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void WriteSupply(const std::filesystem::path& dir, const batterytest::Attributes& attributes) {
  std::filesystem::create_directories(dir);
  for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(dir / a.name, a.value + "\n");
}

// changing: every tick brings a new processor load, memory use and charge,
// so that the processor, memory and capacity gauges repaint; otherwise the
// values stay and nothing needs repainting.
void RunTicks(benchmark::State& state, bool changing) {
  static testsupport::DbusRig rig;
  if (!rig.StartPowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  testsupport::MonitorHarness harness;
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n");
  const std::filesystem::path battery = harness.dir / "power_supply" / "BAT0";
  WriteSupply(battery, batterytest::EnergyBattery());
  WriteSupply(harness.dir / "power_supply" / "AC", batterytest::Mains(false));
  auto window = harness.Create();
  window->show();
  QCoreApplication::processEvents();

  unsigned long long busy = 100, idle = 800;
  long long energy = 37620000;
  std::uint64_t n = 0;
  for (auto _ : state) {
    if (changing) {
      state.PauseTiming();
      ++n;
      busy += n % 2 ? 30 : 60;
      idle += n % 2 ? 70 : 40;
      const std::string line = std::to_string(busy) + " 0 100 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
      testsupport::WriteFile(harness.dir / "proc" / "stat", "cpu  " + line + "cpu0 " + line);
      testsupport::WriteFile(harness.dir / "proc" / "meminfo",
                             std::string("MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    ") +
                                 (n % 2 ? "4000000" : "3000000") + " kB\n");
      energy -= 20000;
      testsupport::WriteFile(battery / "energy_now", std::to_string(energy) + "\n");
      state.ResumeTiming();
    }
    window->OnTimer(CLumivexDlg::kTimerId);
    QCoreApplication::processEvents();
  }
  window->hide();
  rig.StopPowerProfiles();
}

void BM_TickChanging(benchmark::State& state) { RunTicks(state, true); }
void BM_TickSteady(benchmark::State& state) { RunTicks(state, false); }


// The repaint alone of three gauges whose numbers changed, as the event
// loop delivers it after a tick.
void BM_RepaintThreeChangedGauges(benchmark::State& state) {
  testsupport::MonitorHarness harness;
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n");
  auto window = harness.Create();
  window->show();
  QCoreApplication::processEvents();
  CButtonBar* gauges[] = {&window->CounterGauges[0], &window->CounterGauges[1], &window->BatteryGauges[0]};
  std::uint64_t n = 0;
  for (auto _ : state) {
    ++n;
    for (CButtonBar* gauge : gauges) {
      gauge->m_value = gauge->m_max * (n % 2 ? 0.3 : 0.6);
      gauge->Invalidate();
    }
    QCoreApplication::processEvents();
  }
  window->hide();
}
BENCHMARK(BM_RepaintThreeChangedGauges)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

BENCHMARK(BM_TickChanging)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteady)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
