/*
 * Answers performance counter queries from the files under a proc root. A textual path is split,
 * matched against static tables and reduced to a record of kind, source and processor number. Each
 * query holds two samples: a collection turns the current one into the previous one, then refills
 * the current one from the sources its counters need. Values are computed on request, plain
 * amounts from the current sample, processor shares and rates from both. File reads share one
 * scratch buffer, so its text must be parsed or copied before the next read.
 */
#include "platform/proc/PerformanceCounters.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <optional>
#include <utility>

namespace platform {

using Source = ProcPerformanceCounters::Source;

// The header declares this enum with just its underlying type, which is enough for Counter to
// store a Kind while the list stays here.
enum class ProcPerformanceCounters::Kind : std::uint8_t {
  ProcessorTime,
  IdleTime,
  UserTime,
  PrivilegedTime,
  InterruptTime,
  DpcTime,
  AvailableBytes,
  AvailableKBytes,
  AvailableMBytes,
  CommittedBytes,
  CommitLimit,
  CommittedBytesInUse,
  Processes,
  Threads,
  ContextSwitchesPerSec,
  SystemUpTime,
};
using Kind = ProcPerformanceCounters::Kind;

namespace {

// Resolve matches this name without regard to case and represents it as cpu -1.
constexpr std::string_view kTotalInstance = "_Total";

// hasInstances works both ways: Resolve demands an instance in parentheses when it is true and
// refuses one when it is false.
struct ObjectDefinition {
  std::string_view name;
  bool hasInstances;
};
constexpr ObjectDefinition kObjects[] = {
    {"Processor", true},
    {"Memory", false},
    {"System", false},
};

// The object text must equal an ObjectDefinition name to the letter, since FindCounter and
// EnumObjects compare the two with case. A mismatch would leave the counter unlisted and
// unreachable.
struct CounterDefinition {
  std::string_view object;
  std::string_view name;
  Kind kind;
  Source source;
};
// The source column decides what a collection reads: a query holding just "Threads" reads loadavg
// and does not list the process directory.
constexpr CounterDefinition kCounters[] = {
    {"Processor", "% Processor Time", Kind::ProcessorTime, Source::Stat},
    {"Processor", "% Idle Time", Kind::IdleTime, Source::Stat},
    {"Processor", "% User Time", Kind::UserTime, Source::Stat},
    {"Processor", "% Privileged Time", Kind::PrivilegedTime, Source::Stat},
    {"Processor", "% Interrupt Time", Kind::InterruptTime, Source::Stat},
    {"Processor", "% DPC Time", Kind::DpcTime, Source::Stat},
    {"Memory", "Available Bytes", Kind::AvailableBytes, Source::MemInfo},
    {"Memory", "Available KBytes", Kind::AvailableKBytes, Source::MemInfo},
    {"Memory", "Available MBytes", Kind::AvailableMBytes, Source::MemInfo},
    {"Memory", "Committed Bytes", Kind::CommittedBytes, Source::MemInfo},
    {"Memory", "Commit Limit", Kind::CommitLimit, Source::MemInfo},
    {"Memory", "% Committed Bytes In Use", Kind::CommittedBytesInUse, Source::MemInfo},
    {"System", "Processes", Kind::Processes, Source::ProcessList},
    {"System", "Threads", Kind::Threads, Source::LoadAvg},
    {"System", "Context Switches/sec", Kind::ContextSwitchesPerSec, Source::Stat},
    {"System", "System Up Time", Kind::SystemUpTime, Source::Uptime},
};

// CollectQueryData walks this list, so a source left out of it would never be read and its
// counters would stay without a value.
constexpr Source kAllSources[] = {Source::Stat, Source::MemInfo, Source::LoadAvg, Source::ProcessList, Source::Uptime};

// Gives the bit of a source in neededSources and validSources: 1 for Stat (0), 4 for LoadAvg (2).
// Sample::Has does the same shift, so the two must agree.
std::uint32_t Bit(Source source) { return 1u << static_cast<unsigned>(source); }

// Selects the kinds that GetFormattedCounterValue caps at 100. A new percentage kind falls into
// the default and stays uncapped until it is listed here.
bool IsPercent(Kind kind) {
  switch (kind) {
    case Kind::ProcessorTime:
    case Kind::IdleTime:
    case Kind::UserTime:
    case Kind::PrivilegedTime:
    case Kind::InterruptTime:
    case Kind::DpcTime:
    case Kind::CommittedBytesInUse: return true;
    default: return false;
  }
}

// Folds ASCII letters alone, so matching does not depend on the locale.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// "[\\machine]\object[(instance)]\counter", split but not yet looked up.
struct CounterPath {
  // The views point into the caller's path and live no longer than that text. An empty optional
  // means the part was not written at all.
  std::optional<std::string_view> machine;
  std::string_view object;
  std::optional<std::string_view> instance;
  std::string_view counter;
};

// Leaves the backslash before the object in place, because SplitCounterPath checks for it next.
// "\\localhost\Memory\Commit Limit" gives machine "localhost" and leaves "\Memory\Commit Limit". A
// path without a machine part succeeds unchanged.
bool SplitMachine(std::string_view& path, CounterPath& out) {
  if (!path.starts_with("\\\\")) return true;
  path.remove_prefix(2);
  const std::size_t end = path.find('\\');
  if (end == 0 || end == std::string_view::npos) return false;
  out.machine = path.substr(0, end);
  path.remove_prefix(end);
  return true;
}

// For "\Processor(_Total)\% Idle Time" the leading backslash goes first, then objectEnd is 9 and
// close is 16. That makes the instance the 6 characters from 10, "_Total", and starts the counter
// name at 18. Empty parts fail.
bool SplitCounterPath(std::string_view path, CounterPath& out) {
  if (!SplitMachine(path, out) || !path.starts_with('\\')) return false;
  path.remove_prefix(1);
  const std::size_t objectEnd = path.find_first_of("(\\");
  if (objectEnd == 0 || objectEnd == std::string_view::npos) return false;
  out.object = path.substr(0, objectEnd);
  std::size_t counterStart = objectEnd + 1;
  if (path[objectEnd] == '(') {
    // Searching for the pair, not for a lone parenthesis, lets an instance name contain ")"
    // itself.
    const std::size_t close = path.find(")\\", objectEnd);
    if (close == std::string_view::npos || close == objectEnd + 1) return false;
    out.instance = path.substr(objectEnd + 1, close - objectEnd - 1);
    counterStart = close + 2;
  }
  out.counter = path.substr(counterStart);
  return !out.counter.empty();
}

bool IsLocalMachine(std::string_view machine) {
  if (EqualsIgnoringCase(machine, "localhost")) return true;
  // The array is zeroed and one byte longer than the length passed below, so the name stays
  // terminated even if the call fills all the space it was given.
  std::array<char, HOST_NAME_MAX + 1> host{};
  if (::gethostname(host.data(), host.size() - 1) != 0) return false;
  return EqualsIgnoringCase(machine, host.data());
}

const ObjectDefinition* FindObject(std::string_view name) {
  for (const ObjectDefinition& object : kObjects) {
    if (EqualsIgnoringCase(object.name, name)) return &object;
  }
  return nullptr;
}

const CounterDefinition* FindCounter(const ObjectDefinition& object, std::string_view name) {
  for (const CounterDefinition& counter : kCounters) {
    if (counter.object == object.name && EqualsIgnoringCase(counter.name, name)) return &counter;
  }
  return nullptr;
}

// Processor instance names are the processor numbers as the system prints
// them: decimal, no sign, no leading zeros.
std::optional<long> ParseProcessorNumber(std::string_view name) {
  // "0" passes but "07" does not, so processor 7 cannot also be addressed as "07".
  if (name.empty() || (name.size() > 1 && name.front() == '0')) return std::nullopt;
  long number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // from_chars stops at the first character it cannot use without reporting an error, so comparing
  // end is what rejects "1x".
  if (error != std::errc() || end != name.data() + name.size() || number < 0) return std::nullopt;
  return number;
}

// A negative number selects the aggregate. Null means the sample has no times for that processor:
// its number is past the last slot or falls in a gap. The pointer refers into stat, so parsing
// into stat again invalidates it.
const proc::CpuTimes* CpuOf(const proc::StatSample& stat, long cpu) {
  if (cpu < 0) return &stat.total;
  const auto index = static_cast<std::size_t>(cpu);
  if (index >= stat.cpus.size() || !stat.cpus[index]) return nullptr;
  return &*stat.cpus[index];
}

// The shares overlap and must not be added up. With system 10, irq 2 and softirq 3 out of a total
// of 100, privileged time is 15, while interrupt and DPC time still report 2 and 3.
double ProcessorShare(Kind kind, const proc::CpuDelta& d) {
  const std::uint64_t total = d.Total();
  switch (kind) {
    case Kind::ProcessorTime: return proc::Percent(d.Busy(), total);
    case Kind::IdleTime: return proc::Percent(d.idle, total);
    case Kind::UserTime: return proc::Percent(d.user, total);
    // Privileged time includes the time spent on interrupts and deferred calls.
    case Kind::PrivilegedTime: return proc::Percent(d.system + d.irq + d.softirq, total);
    case Kind::InterruptTime: return proc::Percent(d.irq, total);
    case Kind::DpcTime: return proc::Percent(d.softirq, total);
    default: return 0.0;
  }
}

std::optional<double> MemoryValue(Kind kind, const proc::MemInfo& info) {
  // The KBytes and MBytes counters are whole units, as the raw counts are.
  auto scaled = [](std::optional<std::uint64_t> v, std::uint64_t unit) -> std::optional<double> {
    if (!v) return std::nullopt;
    // The integer division drops the fraction before the conversion: 1572864 bytes give 1536
    // KBytes and 1 MByte.
    return static_cast<double>(*v / unit);
  };
  switch (kind) {
    case Kind::AvailableBytes: return scaled(proc::AvailablePhysical(info), 1);
    case Kind::AvailableKBytes: return scaled(proc::AvailablePhysical(info), 1024);
    case Kind::AvailableMBytes: return scaled(proc::AvailablePhysical(info), 1024 * 1024);
    case Kind::CommittedBytes: return scaled(info.committedAs, 1);
    case Kind::CommitLimit: return scaled(info.commitLimit, 1);
    case Kind::CommittedBytesInUse:
      // Without this test a missing limit could not be told from a real figure of zero percent.
      if (!info.committedAs || !info.commitLimit) return std::nullopt;
      return proc::Percent(*info.committedAs, *info.commitLimit);
    default: return std::nullopt;
  }
}

// A count going from 1000 to 4000 between 1e9 and 3e9 nanoseconds is 3000 events in 2 seconds, so
// 1500 per second.
double RatePerSecond(std::uint64_t previous, std::uint64_t current, std::int64_t previousTime,
                     std::int64_t currentTime) {
  // Equal times would divide by zero, and a count that fell would wrap around in the unsigned
  // subtraction to a huge rate.
  if (currentTime <= previousTime || current < previous) return 0.0;
  const double seconds = static_cast<double>(currentTime - previousTime) / 1e9;
  return static_cast<double>(current - previous) / seconds;
}

}  // namespace

// The epoch of the steady clock is arbitrary, so just the difference of two readings has a
// meaning.
std::int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Builds the paths from EnumObjects, in the syntax SplitCounterPath takes apart. An object with
// instances gets one path per counter and instance, one without gets the form without parentheses.
std::vector<std::string> PerformanceCounters::ListCounterPaths() {
  std::vector<std::string> paths;
  for (const CounterObject& object : EnumObjects()) {
    for (const std::string& counter : object.counters) {
      if (object.instances.empty()) paths.push_back("\\" + object.name + "\\" + counter);
      for (const std::string& instance : object.instances) {
        paths.push_back("\\" + object.name + "(" + instance + ")\\" + counter);
      }
    }
  }
  return paths;
}

// Members are initialised in the order the header declares them: m_root, then m_paths, which
// SourcePath builds from it, then m_files, built from m_paths. Changing that order would use
// members before they are constructed.
ProcPerformanceCounters::ProcPerformanceCounters(std::filesystem::path procRoot, MonotonicNanoseconds clock)
    : m_root(std::move(procRoot)),
      m_clock(std::move(clock)),
      m_paths{SourcePath(Source::Stat), SourcePath(Source::MemInfo), SourcePath(Source::LoadAvg),
              SourcePath(Source::ProcessList), SourcePath(Source::Uptime)},
      m_files{KeptFile(AT_FDCWD, m_paths[0]), KeptFile(AT_FDCWD, m_paths[1]), KeptFile(AT_FDCWD, m_paths[2]),
              KeptFile(AT_FDCWD, m_paths[3]), KeptFile(AT_FDCWD, m_paths[4])} {
  // m_paths and m_files are indexed by the numeric value of a Source, while the initialisers above
  // list their entries by hand. This ties the two orders together.
  static_assert(kSourceCount == 5 && static_cast<int>(Source::Stat) == 0 && static_cast<int>(Source::MemInfo) == 1 &&
                static_cast<int>(Source::LoadAvg) == 2 && static_cast<int>(Source::ProcessList) == 3 &&
                static_cast<int>(Source::Uptime) == 4);
  // Calling an empty std::function throws, so an empty clock is replaced here, before the first
  // collection.
  if (!m_clock) m_clock = SteadyClockNanoseconds;
}

// The process list is the root directory itself, since processes appear there as numbered
// subdirectories.
std::string ProcPerformanceCounters::SourcePath(Source source) const {
  switch (source) {
    case Source::Stat: return (m_root / "stat").string();
    case Source::MemInfo: return (m_root / "meminfo").string();
    case Source::LoadAvg: return (m_root / "loadavg").string();
    case Source::ProcessList: return m_root.string();
    case Source::Uptime: return (m_root / "uptime").string();
  }
  return {};
}

// Queries and counters draw from one sequence, so a query's value passed as a counter handle
// matches nothing while the query is open. When the 32-bit value wraps, the loop steps over 0, the
// empty handle, and over values still in use.
std::uint32_t ProcPerformanceCounters::NewHandleValue() {
  do {
    ++m_lastHandle;
  } while (m_lastHandle == 0 || m_queries.contains(m_lastHandle) || m_counters.contains(m_lastHandle));
  return m_lastHandle;
}

PDH_STATUS ProcPerformanceCounters::OpenQuery(QueryHandle* query) {
  if (query == nullptr) return PDH_INVALID_ARGUMENT;
  const std::uint32_t id = NewHandleValue();
  m_queries.emplace(id, Query{});
  *query = QueryHandle{id};
  return ERROR_SUCCESS;
}

PDH_STATUS ProcPerformanceCounters::AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) {
  if (counter == nullptr) return PDH_INVALID_ARGUMENT;
  *counter = CounterHandle{};
  const auto found = m_queries.find(static_cast<std::uint32_t>(query));
  if (found == m_queries.end()) return PDH_INVALID_HANDLE;

  // Resolving into a local first means a bad path leaves the query and both maps unchanged.
  Counter added;
  const PDH_STATUS status = Resolve(path, added);
  if (status != ERROR_SUCCESS) return status;
  added.query = found->first;
  const std::uint32_t id = NewHandleValue();
  m_counters.emplace(id, added);
  Query& q = found->second;
  q.neededSources |= Bit(added.source);
  ++q.counterCount;
  // Must run before the next collection, which parses just the parts noted in the query.
  TakeStatParts(q, StatPartsOf(added));
  *counter = CounterHandle{id};
  return ERROR_SUCCESS;
}

// The instance is checked last, so "\Processor(99)\Bogus" reports a missing counter, not a missing
// instance. On success out holds kind, source and cpu; AddCounter fills in the query.
PDH_STATUS ProcPerformanceCounters::Resolve(std::string_view path, Counter& out) {
  CounterPath parts;
  if (!SplitCounterPath(path, parts)) return PDH_CSTATUS_BAD_COUNTERNAME;
  if (parts.machine && !IsLocalMachine(*parts.machine)) return PDH_CSTATUS_NO_MACHINE;
  const ObjectDefinition* object = FindObject(parts.object);
  if (object == nullptr) return PDH_CSTATUS_NO_OBJECT;
  const CounterDefinition* definition = FindCounter(*object, parts.counter);
  if (definition == nullptr) return PDH_CSTATUS_NO_COUNTER;
  out.kind = definition->kind;
  out.source = definition->source;
  out.cpu = -1;
  if (!object->hasInstances) return parts.instance ? PDH_CSTATUS_NO_INSTANCE : ERROR_SUCCESS;
  if (!parts.instance) return PDH_CSTATUS_NO_INSTANCE;
  if (EqualsIgnoringCase(*parts.instance, kTotalInstance)) return ERROR_SUCCESS;
  const auto cpu = ParseProcessorNumber(*parts.instance);
  // Looks at a fresh read of the stat file, not at the query's samples. A processor that goes
  // offline later keeps its counter, which then has no value.
  if (!cpu || !CpuOnline(*cpu)) return PDH_CSTATUS_NO_INSTANCE;
  out.cpu = *cpu;
  return ERROR_SUCCESS;
}

// Says how much of the stat file this counter needs, so that a query on "_Total" alone can skip
// the per-processor lines.
unsigned ProcPerformanceCounters::StatPartsOf(const Counter& counter) {
  if (counter.source != Source::Stat) return proc::kStatTotalOnly;
  if (counter.kind == Kind::ContextSwitchesPerSec) return proc::kStatContextSwitches;
  return counter.cpu >= 0 ? proc::kStatProcessors : proc::kStatTotalOnly;
}

// The samples already collected are parsed again from their own text with
// the wider parts, so that the new counter has a value as soon as a counter
// already there would.
void ProcPerformanceCounters::TakeStatParts(Query& q, unsigned parts) {
  // Nothing new is asked for, so the samples already hold what the counter needs.
  if ((parts & ~q.statParts) == 0) return;
  q.statParts |= parts;
  for (auto [sample, text] : {std::pair{&q.previous, &q.previousStat}, std::pair{&q.current, &q.currentStat}}) {
    // A sample without a valid stat read may still carry the text of an older collection, because
    // the strings are swapped along with the samples. Parsing that would mix two points in time.
    if (sample->Has(Source::Stat)) proc::ParseStat(*text, sample->stat, q.statParts);
  }
  // With all parts parsed, no later counter can need the text, and ReadSource stops keeping it.
  if (q.statParts == proc::kStatAll) {
    q.previousStat = std::string();
    q.currentStat = std::string();
  }
}

bool ProcPerformanceCounters::ReadStat(proc::StatSample& stat) {
  return m_files[static_cast<std::size_t>(Source::Stat)].Read(m_buffer) == KeptFile::Result::Read &&
         proc::ParseStat(m_buffer, stat);
}

bool ProcPerformanceCounters::CpuOnline(long cpu) {
  proc::StatSample stat;
  return ReadStat(stat) && CpuOf(stat, cpu) != nullptr;
}

// One failed source does not stop the others. It just leaves its own bit unset, and the call
// reports PDH_NO_DATA although the remaining counters have fresh values.
PDH_STATUS ProcPerformanceCounters::CollectQueryData(QueryHandle query) {
  const auto found = m_queries.find(static_cast<std::uint32_t>(query));
  if (found == m_queries.end()) return PDH_INVALID_HANDLE;
  Query& q = found->second;
  if (q.counterCount == 0) return PDH_NO_DATA;

  // Swapping keeps the storage of both samples, so collecting does not
  // allocate once the samples have their size.
  std::swap(q.previous, q.current);
  std::swap(q.previousStat, q.currentStat);
  // After the swap this sample still holds figures from two collections ago. Clearing the bits
  // keeps them from passing as new ones when a read fails.
  q.current.validSources = 0;
  // One time stamp, taken before the reads, serves the whole sample; RatePerSecond divides by the
  // distance between two of them.
  q.current.time = m_clock();
  bool allRead = true;
  for (Source source : kAllSources) {
    if ((q.neededSources & Bit(source)) == 0) continue;
    if (ReadSource(source, q)) {
      q.current.validSources |= Bit(source);
    } else {
      allRead = false;
    }
  }
  return allRead ? ERROR_SUCCESS : PDH_NO_DATA;
}

bool ProcPerformanceCounters::ReadSource(Source source, Query& q) {
  Sample& sample = q.current;
  const std::string& path = m_paths[static_cast<std::size_t>(source)];
  // A directory has no text to load, so this source goes around m_files and m_buffer.
  if (source == Source::ProcessList) {
    const auto count = proc::CountNumericEntries(path);
    sample.processes = count.value_or(0);
    return count.has_value();
  }
  if (m_files[static_cast<std::size_t>(source)].Read(m_buffer) != KeptFile::Result::Read) return false;
  switch (source) {
    case Source::Stat:
      // The text is copied because the next source overwrites m_buffer. TakeStatParts parses the
      // copy again when a later counter needs more of it.
      if (q.statParts != proc::kStatAll) q.currentStat.assign(m_buffer);
      return proc::ParseStat(m_buffer, sample.stat, q.statParts);
    // MemTotal stands for the whole file: without it the sample counts as failed, while other
    // absent fields are left to MemoryValue.
    case Source::MemInfo: sample.memInfo = proc::ParseMemInfo(m_buffer); return sample.memInfo.memTotal.has_value();
    case Source::LoadAvg: {
      const auto threads = proc::ParseLoadAvgThreads(m_buffer);
      sample.threads = threads.value_or(0);
      return threads.has_value();
    }
    case Source::Uptime: {
      const auto uptime = proc::ParseUptimeSeconds(m_buffer);
      sample.uptimeSeconds = uptime.value_or(0.0);
      return uptime.has_value();
    }
    case Source::ProcessList: break;
  }
  return false;
}

// An empty result means no value yet, which the caller must keep apart from a computed 0. Kinds
// that need one sample are settled first; what falls through the switch is a memory figure or a
// processor share.
std::optional<double> ProcPerformanceCounters::ComputeValue(const Counter& counter, const Query& query) const {
  const Sample& now = query.current;
  const Sample& before = query.previous;
  if (!now.Has(counter.source)) return std::nullopt;
  switch (counter.kind) {
    case Kind::Processes: return static_cast<double>(now.processes);
    case Kind::Threads: return static_cast<double>(now.threads);
    case Kind::SystemUpTime: return now.uptimeSeconds;
    case Kind::ContextSwitchesPerSec:
      // The previous sample must come from the collection just before. After one failed stat read,
      // the rate is therefore missing for that collection and for the next.
      if (!before.Has(Source::Stat) || !before.stat.contextSwitches || !now.stat.contextSwitches) return std::nullopt;
      return RatePerSecond(*before.stat.contextSwitches, *now.stat.contextSwitches, before.time, now.time);
    default: break;
  }
  if (counter.source == Source::MemInfo) return MemoryValue(counter.kind, now.memInfo);
  if (!before.Has(Source::Stat)) return std::nullopt;
  const proc::CpuTimes* previous = CpuOf(before.stat, counter.cpu);
  const proc::CpuTimes* current = CpuOf(now.stat, counter.cpu);
  // A processor has to be present in both samples, so one that has just come online gets its first
  // share one collection later.
  if (previous == nullptr || current == nullptr) return std::nullopt;
  return ProcessorShare(counter.kind, proc::Delta(*previous, *current));
}

PDH_STATUS ProcPerformanceCounters::GetFormattedCounterValue(CounterHandle counter, std::uint32_t format,
                                                             PDH_FMT_COUNTERVALUE* value) {
  const auto found = m_counters.find(static_cast<std::uint32_t>(counter));
  if (found == m_counters.end()) return PDH_INVALID_HANDLE;
  // The double format is required and PDH_FMT_NOCAP100 is the one flag allowed beside it, so 0x200
  // and 0x8200 pass.
  if (value == nullptr || (format & PDH_FMT_DOUBLE) == 0 || (format & ~(PDH_FMT_DOUBLE | PDH_FMT_NOCAP100)) != 0)
    return PDH_INVALID_ARGUMENT;

  const Counter& c = found->second;
  // at() finds the query because CloseQuery removes a query's counters together with it.
  const auto computed = ComputeValue(c, m_queries.at(c.query));
  if (!computed) {
    value->CStatus = PDH_CSTATUS_INVALID_DATA;
    value->doubleValue = 0.0;
    return PDH_INVALID_DATA;
  }
  double result = *computed;
  // Committed memory can exceed the commit limit: 12 GiB against 8 GiB is 150, reported as 100
  // unless the caller asked for no cap.
  if (IsPercent(c.kind) && (format & PDH_FMT_NOCAP100) == 0 && result > 100.0) result = 100.0;
  value->CStatus = PDH_CSTATUS_VALID_DATA;
  value->doubleValue = result;
  return ERROR_SUCCESS;
}

PDH_STATUS ProcPerformanceCounters::CloseQuery(QueryHandle query) {
  const auto found = m_queries.find(static_cast<std::uint32_t>(query));
  if (found == m_queries.end()) return PDH_INVALID_HANDLE;
  // The counters go first, while found still supplies the id. A counter left behind would make the
  // lookup in GetFormattedCounterValue throw.
  std::erase_if(m_counters, [id = found->first](const auto& entry) { return entry.second.query == id; });
  m_queries.erase(found);
  return ERROR_SUCCESS;
}

std::vector<CounterObject> ProcPerformanceCounters::EnumObjects() {
  std::vector<CounterObject> objects;
  for (const ObjectDefinition& definition : kObjects) {
    CounterObject& object = objects.emplace_back();
    object.name = definition.name;
    for (const CounterDefinition& counter : kCounters) {
      if (counter.object == definition.name) object.counters.emplace_back(counter.name);
    }
    // Reads the stat file on each call, so the list follows processors going on and off line.
    if (definition.hasInstances) object.instances = ProcessorInstances();
  }
  return objects;
}

// "_Total" is added even when the file cannot be read. The list is thus never empty, which
// ListCounterPaths would take for an object without instances.
std::vector<std::string> ProcPerformanceCounters::ProcessorInstances() {
  std::vector<std::string> instances;
  proc::StatSample stat;
  if (ReadStat(stat)) {
    for (std::size_t cpu = 0; cpu < stat.cpus.size(); ++cpu) {
      if (stat.cpus[cpu]) instances.push_back(std::to_string(cpu));
    }
  }
  instances.emplace_back(kTotalInstance);
  return instances;
}

// The instance is built on the first call and shared by all callers, so they also share its
// handles and open files.
template <>
PerformanceCounters& DefaultService<PerformanceCounters>() {
  static ProcPerformanceCounters counters("/proc");
  return counters;
}

}  // namespace platform
