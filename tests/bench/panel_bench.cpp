// One repaint of the whole panel with every zone open, off screen.

#include "monitor/LumivexDlg.h"
#include "support/MonitorHarness.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RepaintWholePanel(benchmark::State& state) {
  testsupport::MonitorHarness harness;
  // Written before Create, since the window reads its settings while it is constructed.
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n");
  auto window = harness.Create();
  window->ProcessorGauge().m_value = 37;
  window->MemoryGauge().m_value = window->MemoryGauge().m_max / 2;
  window->RestGauge().m_value = 55;
  window->RateGauge().m_value = -8500;
  for (auto _ : state) {
    QImage panel = window->RenderPanel();
    // constBits reads the pixels without detaching the image, so no deep copy is added to the
    // timed repaint.
    benchmark::DoNotOptimize(panel.constBits());
  }
}
BENCHMARK(BM_RepaintWholePanel)->Unit(benchmark::kMicrosecond);

}  // namespace
