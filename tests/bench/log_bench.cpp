// What a debug-log call site costs: with the log off (as every user runs)
// against the same loop without it, and a line written while it is on (to
// /dev/null, so the terminal's speed stays out of it). Compare
// BM_LogCallSiteOff with BM_BareLoop.

#include "platform/Log.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kProfile = QStringLiteral("balanced");

void BM_BareLoop(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(++i);
}
BENCHMARK(BM_BareLoop);

// A call site as the code has them: a QString to convert and a number,
// neither touched while the log is off.
void BM_LogCallSiteOff(benchmark::State& state) {
  platform::log::Enable(false);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(++i);
    LUMIVEX_LOG("power", "switch to %s: attempt %d", qPrintable(kProfile), i);
  }
}
BENCHMARK(BM_LogCallSiteOff);

void BM_LogLineOn(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  platform::log::Enable(true, fd);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(++i);
    LUMIVEX_LOG("power", "switch to %s: attempt %d", qPrintable(kProfile), i);
  }
  platform::log::Enable(false);
  ::close(fd);
}
BENCHMARK(BM_LogLineOn);

}  // namespace
