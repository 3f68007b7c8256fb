// One repaint of the whole panel with every zone open, off screen.

#include "monitor/LumivexDlg.h"
#include "support/MonitorHarness.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RepaintWholePanel(benchmark::State& state) {
  testsupport::MonitorHarness harness;
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n");
  auto window = harness.Create();
  window->CounterGauges[0].m_value = 37;
  window->CounterGauges[1].m_value = window->CounterGauges[1].m_max / 2;
  window->BatteryGauges[0].m_value = 55;
  window->BatteryGauges[1].m_value = -8500;
  for (auto _ : state) {
    QImage panel = window->RenderPanel();
    benchmark::DoNotOptimize(panel.constBits());
  }
}
BENCHMARK(BM_RepaintWholePanel)->Unit(benchmark::kMicrosecond);

}  // namespace
