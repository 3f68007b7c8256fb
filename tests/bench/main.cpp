#include "support/DbusRig.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  // The private buses come first: the bus a process connects to is chosen
  // once, at its first connection, whichever benchmark makes it.
  testsupport::DbusRig rig;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
