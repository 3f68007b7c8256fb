// One whole tick of the shown panel with every zone open: sampling a
// fixture battery and fixture /proc files, the active plan from the real
// power-profiles-daemon on the private bus, the rules, and the repaint of
// what changed, delivered as the event loop would.

#include "battery/fixtures/SupplyTree.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "support/DbusRig.h"
#include "support/MonitorHarness.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace {

void WriteSupply(const std::filesystem::path& dir, const batterytest::Attributes& attributes, bool uevent) {
  std::filesystem::create_directories(dir);
  for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(dir / a.name, a.value + "\n");
  if (uevent) testsupport::WriteFile(dir / "uevent", batterytest::UeventOf(dir.filename().string(), attributes));
}

// Puts one of two prepared versions of a file in place, as one rename.
class Alternating {
 public:
  Alternating(std::filesystem::path target, const std::string& first, const std::string& second)
      : m_target(std::move(target)) {
    testsupport::WriteFile(Version(0), first);
    testsupport::WriteFile(Version(1), second);
  }
  void Put(int version) {
    // The rename moves the version away; it is linked back first.
    std::filesystem::remove(Spare());
    std::filesystem::create_hard_link(Version(version), Spare());
    std::filesystem::rename(Spare(), m_target);
  }

 private:
  std::filesystem::path Version(int version) const { return m_target.string() + ".v" + std::to_string(version); }
  std::filesystem::path Spare() const { return m_target.string() + ".next"; }
  std::filesystem::path m_target;
};

enum class History {
  Recording,   // as the gadget runs by default
  Unrecorded,  // [HISTORY] Recording=0: the estimate without the writer
  None,        // the window without its history and estimate
};

// changing: every tick brings another processor load, memory use and
// charge, so that the processor, memory and capacity gauges repaint;
// otherwise the values stay and nothing needs repainting. secondApart: the
// clock moves one second per tick, as in the running gadget, so that what
// is done every few seconds or every minute (the list refresh, every
// battery's details, the history's samples) costs its share. uevent: the
// supplies carry a uevent, as on every kernel the gadget meets; without
// one each attribute is a file of its own.
struct TickCase {
  bool changing = false;
  bool secondApart = false;
  History history = History::Recording;
  bool uevent = false;
};

void RunTicks(benchmark::State& state, const TickCase& c) {
  platform::SettableClock clock(1798761600);
  std::optional<platform::ScopedService<platform::Clock>> installed;
  if (c.secondApart) installed.emplace(clock);
  static testsupport::DbusRig rig;
  if (!rig.StartPowerProfiles()) {
    state.SkipWithError("power-profiles-daemon did not start");
    return;
  }
  testsupport::MonitorHarness harness;
  harness.WriteIni(std::string("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n") +
                   (c.history == History::Unrecorded ? "[HISTORY]\nRecording=0\n" : ""));
  const std::filesystem::path battery = harness.dir / "power_supply" / "BAT0";
  const batterytest::Attributes energy = batterytest::EnergyBattery();
  WriteSupply(battery, energy, c.uevent);
  WriteSupply(harness.dir / "power_supply" / "AC", batterytest::Mains(false), c.uevent);
  // Going back to the first version, the processor counts fall, which the
  // counter reads as no time passed: the load alternates between 30 % and 0.
  Alternating stat(harness.dir / "proc" / "stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0 0 0\n",
                   "cpu  130 0 100 870 0 0 0 0 0 0\ncpu0 130 0 100 870 0 0 0 0 0 0\n");
  Alternating memory(harness.dir / "proc" / "meminfo",
                     "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n",
                     "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    3000000 kB\n");
  Alternating charge(battery / "energy_now", "37620000\n", "37500000\n");
  std::optional<Alternating> uevent;
  if (c.uevent) {
    uevent.emplace(battery / "uevent", batterytest::UeventOf("BAT0", energy),
                   batterytest::UeventOf("BAT0", batterytest::With(energy, {{"energy_now", "37500000"}})));
  }
  auto window = harness.Create();
  if (c.history == History::None) window->Model().DropHistory();
  window->show();
  QCoreApplication::processEvents();

  int version = 0;
  for (auto _ : state) {
    if (c.changing) {
      // Replacing files costs the file system's journal more than the tick
      // costs; the gadget reads kernel files that nothing writes.
      state.PauseTiming();
      version = 1 - version;
      stat.Put(version);
      memory.Put(version);
      charge.Put(version);
      if (uevent) uevent->Put(version);
      state.ResumeTiming();
    }
    if (c.secondApart) clock.Advance(1);
    window->OnTimer(CLumivexDlg::kTimerId);
    QCoreApplication::processEvents();
  }
  window->hide();
  rig.StopPowerProfiles();
}

void BM_TickChanging(benchmark::State& state) { RunTicks(state, {.changing = true}); }
void BM_TickSteady(benchmark::State& state) { RunTicks(state, {}); }
void BM_TickSteadySecondApart(benchmark::State& state) { RunTicks(state, {.secondApart = true}); }
// The history's share of the tick: the same ticks without it, and without
// its writer.
void BM_TickSteadySecondApartNoHistory(benchmark::State& state) {
  RunTicks(state, {.secondApart = true, .history = History::None});
}
void BM_TickSteadySecondApartUnrecorded(benchmark::State& state) {
  RunTicks(state, {.secondApart = true, .history = History::Unrecorded});
}
void BM_TickSteadySecondApartUevent(benchmark::State& state) { RunTicks(state, {.secondApart = true, .uevent = true}); }
void BM_TickSteadySecondApartUeventUnrecorded(benchmark::State& state) {
  RunTicks(state, {.secondApart = true, .history = History::Unrecorded, .uevent = true});
}
void BM_TickSteadySecondApartUeventNoHistory(benchmark::State& state) {
  RunTicks(state, {.secondApart = true, .history = History::None, .uevent = true});
}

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

BENCHMARK(BM_TickChanging)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApart)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApartNoHistory)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApartUnrecorded)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApartUevent)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApartUeventUnrecorded)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteadySecondApartUeventNoHistory)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickSteady)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
