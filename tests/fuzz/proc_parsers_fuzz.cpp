// The /proc parsers over any text, and the arithmetic on two samples.
// Input: the text of one file; it and its first half also serve as two
// samples of /proc/stat.

#include "FuzzSupport.h"

#include "platform/proc/ProcParsers.h"

namespace proc = platform::proc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);

  // The whole text into a sample kept across inputs, as the counters keep
  // theirs; its first half into a fresh one.
  static proc::StatSample kept;
  proc::StatSample half;
  const bool a = proc::ParseStat(text.substr(0, size / 2), half);
  const bool b = proc::ParseStat(text, kept);
  if (b) FUZZ_CHECK(kept.cpus.size() <= proc::kMaxCpus);
  if (a && b) {
    const proc::CpuDelta d = proc::Delta(half.total, kept.total);
    const double p = proc::Percent(d.Busy(), d.Total());
    if (d.Busy() <= d.Total()) FUZZ_CHECK(p >= 0.0 && p <= 100.0);
  }

  const proc::MemInfo info = proc::ParseMemInfo(text);
  if (const auto available = proc::AvailablePhysical(info); available && info.memTotal) {
    FUZZ_CHECK(*available <= *info.memTotal);
  }
  (void)proc::ParseLoadAvgThreads(text);
  (void)proc::ParseUptimeSeconds(text);
  (void)proc::ParseStatmSizePages(text);
  return 0;
}
