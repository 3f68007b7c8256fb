#pragma once
// Performance counters in the shape of the Performance Data Helper: open a
// query, add counters by path ("\Processor(_Total)\% Processor Time"),
// collect samples, read a counter as a double, close the query. The Linux
// implementation computes them from /proc.
//
// Objects, counters and instances offered:
//   \Processor(_Total | 0 | 1 | ...)\% Processor Time, % Idle Time,
//       % User Time, % Privileged Time, % Interrupt Time, % DPC Time
//   \Memory\Available Bytes, Available KBytes, Available MBytes,
//       Committed Bytes, Commit Limit, % Committed Bytes In Use
//   \System\Processes, Threads, Context Switches/sec, System Up Time
// The processor shares and the /sec rates take two collections; the others
// have a value from the first collection on. Names match case-insensitively;
// a path may start with "\\<this host>" or "\\localhost".

#include "platform/Service.h"
#include "platform/proc/KeptFile.h"
#include "platform/proc/ProcParsers.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using PDH_STATUS = std::uint32_t;

inline constexpr PDH_STATUS ERROR_SUCCESS = 0x00000000;
inline constexpr PDH_STATUS PDH_CSTATUS_VALID_DATA = 0x00000000;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_MACHINE = 0x800007D0;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_INSTANCE = 0x800007D1;
inline constexpr PDH_STATUS PDH_NO_DATA = 0x800007D5;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_OBJECT = 0xC0000BB8;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_COUNTER = 0xC0000BB9;
inline constexpr PDH_STATUS PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
inline constexpr PDH_STATUS PDH_INVALID_HANDLE = 0xC0000BBC;
inline constexpr PDH_STATUS PDH_INVALID_ARGUMENT = 0xC0000BBD;
inline constexpr PDH_STATUS PDH_CSTATUS_BAD_COUNTERNAME = 0xC0000BC0;
inline constexpr PDH_STATUS PDH_INVALID_DATA = 0xC0000BC6;

// Formats of GetFormattedCounterValue. Percentages are capped at 100 unless
// PDH_FMT_NOCAP100 is given.
inline constexpr std::uint32_t PDH_FMT_DOUBLE = 0x00000200;
inline constexpr std::uint32_t PDH_FMT_NOCAP100 = 0x00008000;

struct PDH_FMT_COUNTERVALUE {
  PDH_STATUS CStatus = PDH_CSTATUS_INVALID_DATA;
  double doubleValue = 0.0;
};

// Opaque handles; the value-initialised handle is the empty one. A handle is
// never given out twice, so a closed one stays invalid.
enum class QueryHandle : std::uint32_t {};
enum class CounterHandle : std::uint32_t {};

// One object of the counter set: its counters and, for an object with
// instances, their names as they stand now ("_Total" last). No instances
// means a single-instance object, addressed without parentheses.
struct CounterObject {
  std::string name;
  std::vector<std::string> counters;
  std::vector<std::string> instances;
};

class PerformanceCounters {
 public:
  virtual ~PerformanceCounters() = default;

  virtual PDH_STATUS OpenQuery(QueryHandle* query) = 0;
  // On failure *counter is the empty handle.
  virtual PDH_STATUS AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) = 0;
  // Takes a new sample for every counter of the query. PDH_NO_DATA when the
  // query has no counters or a source could not be read; counters whose
  // sources were read still get their sample.
  virtual PDH_STATUS CollectQueryData(QueryHandle query) = 0;
  // PDH_INVALID_DATA, with CStatus PDH_CSTATUS_INVALID_DATA, while the
  // counter has no value (too few collections, a failed source, an instance
  // gone offline).
  virtual PDH_STATUS GetFormattedCounterValue(CounterHandle counter, std::uint32_t format,
                                              PDH_FMT_COUNTERVALUE* value) = 0;
  // Closes the query's counters too.
  virtual PDH_STATUS CloseQuery(QueryHandle query) = 0;

  // What can be added, for a counter browser.
  virtual std::vector<CounterObject> EnumObjects() = 0;
  // Every full path of EnumObjects, "\Object(Instance)\Counter" or
  // "\Object\Counter".
  std::vector<std::string> ListCounterPaths();
};
template <>
PerformanceCounters& DefaultService<PerformanceCounters>();

// Nanoseconds of a monotonic clock; the time base of the /sec counters.
using MonotonicNanoseconds = std::function<std::int64_t()>;
std::int64_t SteadyClockNanoseconds();

// The counters over a /proc tree ("/proc" for the real system).
class ProcPerformanceCounters final : public PerformanceCounters {
 public:
  explicit ProcPerformanceCounters(std::filesystem::path procRoot, MonotonicNanoseconds clock = SteadyClockNanoseconds);

  PDH_STATUS OpenQuery(QueryHandle* query) override;
  PDH_STATUS AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) override;
  PDH_STATUS CollectQueryData(QueryHandle query) override;
  PDH_STATUS GetFormattedCounterValue(CounterHandle counter, std::uint32_t format,
                                      PDH_FMT_COUNTERVALUE* value) override;
  PDH_STATUS CloseQuery(QueryHandle query) override;
  std::vector<CounterObject> EnumObjects() override;

  // A source is one /proc file (or directory) that a collection reads.
  enum class Source : std::uint8_t { Stat, MemInfo, LoadAvg, ProcessList, Uptime };
  enum class Kind : std::uint8_t;

 private:
  struct Sample {
    std::int64_t time = 0;
    std::uint32_t validSources = 0;  // bit per Source
    proc::StatSample stat;
    proc::MemInfo memInfo;
    std::uint64_t threads = 0;
    std::uint64_t processes = 0;
    double uptimeSeconds = 0.0;
    bool Has(Source source) const { return (validSources & (1u << static_cast<unsigned>(source))) != 0; }
  };
  struct Query {
    std::uint32_t neededSources = 0;
    std::uint32_t counterCount = 0;
    unsigned statParts = proc::kStatTotalOnly;  // what its counters take of /proc/stat
    Sample previous;
    Sample current;
    // The /proc/stat text behind each sample while some of it is left out: a
    // counter added later takes its part from the same reads.
    std::string previousStat;
    std::string currentStat;
  };
  struct Counter {
    std::uint32_t query = 0;
    Kind kind{};
    Source source{};
    long cpu = -1;  // processor instance; -1 for _Total or no instance
  };
  static constexpr std::size_t kSourceCount = 5;

  std::string SourcePath(Source source) const;
  std::uint32_t NewHandleValue();
  PDH_STATUS Resolve(std::string_view path, Counter& out);
  bool CpuOnline(long cpu);
  bool ReadStat(proc::StatSample& stat);
  std::vector<std::string> ProcessorInstances();
  bool ReadSource(Source source, Query& q);
  static unsigned StatPartsOf(const Counter& counter);
  static void TakeStatParts(Query& q, unsigned parts);
  std::optional<double> ComputeValue(const Counter& counter, const Query& query) const;

  std::filesystem::path m_root;
  MonotonicNanoseconds m_clock;
  std::array<std::string, kSourceCount> m_paths;
  // The files a collection reads, kept open between collections.
  std::array<KeptFile, kSourceCount> m_files;
  std::string m_buffer;
  std::uint32_t m_lastHandle = 0;
  std::map<std::uint32_t, Query> m_queries;
  std::map<std::uint32_t, Counter> m_counters;
};

}  // namespace platform
