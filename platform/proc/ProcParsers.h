#pragma once
// Readers of the few /proc files the counters and the memory status need:
// pure parsers over the text of one file, the arithmetic on two samples, and
// the one read loop that fetches a file whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::proc {

// One "cpu" line of /proc/stat, in clock ticks. guest and guest_nice are
// already part of user and nice, so they are not kept.
struct CpuTimes {
  std::uint64_t user = 0;
  std::uint64_t nice = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t iowait = 0;
  std::uint64_t irq = 0;
  std::uint64_t softirq = 0;
  std::uint64_t steal = 0;
};

struct StatSample {
  CpuTimes total;  // the aggregate "cpu" line
  // Indexed by processor number; empty where that processor has no line
  // (offline, or a line that did not parse).
  std::vector<std::optional<CpuTimes>> cpus;
  std::optional<std::uint64_t> contextSwitches;  // "ctxt"
};

// Processor numbers above this are taken for garbage rather than allocated.
inline constexpr std::size_t kMaxCpus = 8192;

// What of /proc/stat a parse takes besides the aggregate "cpu" line, which
// it always takes. The parts left out stay empty in the sample.
enum StatParts : unsigned {
  kStatTotalOnly = 0,
  kStatProcessors = 1u << 0,
  kStatContextSwitches = 1u << 1,
  kStatAll = kStatProcessors | kStatContextSwitches,
};

// False when the aggregate "cpu" line is missing or malformed; out is then
// unspecified. Reuses out's storage, so a sample kept across calls does not
// allocate once it has its size.
bool ParseStat(std::string_view text, StatSample& out, unsigned parts = kStatAll);

// Tick counts of one processor between two samples. A field that went
// backwards (iowait does, on tickless kernels) counts as 0 for the interval.
struct CpuDelta {
  std::uint64_t user = 0;  // user + nice
  std::uint64_t system = 0;
  std::uint64_t idle = 0;  // idle + iowait
  std::uint64_t irq = 0;
  std::uint64_t softirq = 0;
  std::uint64_t steal = 0;
  std::uint64_t Total() const { return user + system + idle + irq + softirq + steal; }
  std::uint64_t Busy() const { return Total() - idle; }
};
CpuDelta Delta(const CpuTimes& previous, const CpuTimes& current);

// 100 × part / whole, 0.0 when whole is 0.
double Percent(std::uint64_t part, std::uint64_t whole);

// The /proc/meminfo lines used here, in bytes (kB × 1024). A field is empty
// when its line is missing or its value does not fit in 64 bits as bytes.
struct MemInfo {
  std::optional<std::uint64_t> memTotal;
  std::optional<std::uint64_t> memFree;
  std::optional<std::uint64_t> memAvailable;
  std::optional<std::uint64_t> buffers;
  std::optional<std::uint64_t> cached;
  std::optional<std::uint64_t> commitLimit;
  std::optional<std::uint64_t> committedAs;
};
MemInfo ParseMemInfo(std::string_view text);

// Physical memory available to new allocations: MemAvailable, or on kernels
// before 3.14, which lack it, MemFree + Buffers + Cached. Never more than
// MemTotal. Empty when neither can be told.
std::optional<std::uint64_t> AvailablePhysical(const MemInfo& info);

// Number of scheduling entities (threads) from the "running/total" field of
// /proc/loadavg.
std::optional<std::uint64_t> ParseLoadAvgThreads(std::string_view text);

// Seconds since boot, the first field of /proc/uptime.
std::optional<double> ParseUptimeSeconds(std::string_view text);

// Size of the address space in pages, the first field of /proc/<pid>/statm.
std::optional<std::uint64_t> ParseStatmSizePages(std::string_view text);

// Reads the whole file into buffer, reusing its storage. False (buffer
// unspecified) when it cannot be opened or read, or is larger than a /proc
// file ever is.
bool ReadWholeFile(const std::string& path, std::string& buffer);

// Number of entries of a directory whose names are all digits, as the process
// directories of /proc are.
std::optional<std::uint64_t> CountNumericEntries(const std::string& directory);

}  // namespace platform::proc
