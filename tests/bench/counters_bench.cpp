/*
 * Times the two readings a tick takes from the real /proc, processor load and memory use, each
 * through a reader built once outside the timed loop.
 */
#include "platform/proc/MemoryStatus.h"
#include "platform/proc/PerformanceCounters.h"

#include <benchmark/benchmark.h>

using namespace platform;

namespace {

// What the tick does for the processor gauge once a second.
void BM_ProcessorCounterCollectAndFormat(benchmark::State& state) {
  ProcPerformanceCounters counters("/proc");
  QueryHandle query{};
  CounterHandle counter{};
  if (counters.OpenQuery(&query) != ERROR_SUCCESS ||
      counters.AddCounter(query, "\\Processor(_Total)\\% Processor Time", &counter) != ERROR_SUCCESS) {
    state.SkipWithError("no processor counter");
    return;
  }
  // Processor time is worked out between two collections, so this one gives the first timed pass
  // something to compare with.
  counters.CollectQueryData(query);
  for (auto _ : state) {
    counters.CollectQueryData(query);
    PDH_FMT_COUNTERVALUE value;
    counters.GetFormattedCounterValue(counter, PDH_FMT_DOUBLE, &value);
    benchmark::DoNotOptimize(value);
  }
  counters.CloseQuery(query);
}
BENCHMARK(BM_ProcessorCounterCollectAndFormat);

// What the tick does for the memory gauge once a second.
void BM_GlobalMemoryStatusEx(benchmark::State& state) {
  ProcMemoryStatus memory("/proc");
  for (auto _ : state) {
    MEMORYSTATUSEX status;
    // The size is set before the call, as the Windows function of this name requires, and on each
    // pass because the structure is new each time.
    status.dwLength = sizeof status;
    benchmark::DoNotOptimize(memory.GlobalMemoryStatusEx(status));
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_GlobalMemoryStatusEx);

}  // namespace
