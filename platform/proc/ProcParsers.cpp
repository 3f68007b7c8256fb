/*
 * Turns the text of Linux /proc files into numbers and does the arithmetic on them. The parsers
 * consume a string_view from the front: NextLine cuts off a line, then TakeWord and TakeNumber cut
 * off its fields. Bad input gives false or an empty optional, so a caller can tell a missing
 * figure from a zero. Loading a file and counting directory entries are kept apart from parsing,
 * which needs nothing but text.
 */
#include "platform/proc/ProcParsers.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>

namespace platform::proc {
namespace {

// 4 MiB, the size at which ReadWholeFile stops growing its buffer.
constexpr std::size_t kMaxFileSize = 4u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Takes the next line off text, without its line feed.
std::string_view NextLine(std::string_view& text) {
  // On a last line without a line feed, end is npos: substr then takes everything, and the prefix
  // removed must be the full size, since end + 1 would wrap to 0.
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

// Takes a decimal number off the front of text, after blanks. Fails on no
// digits, on overflow, and when the number runs straight into other text.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
  SkipBlanks(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12 kB" yields 12 and leaves " kB", while "12kB" fails because the number runs into a letter.
  if (error != std::errc() || (end != text.data() + text.size() && !IsBlank(*end))) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// "cpu" followed by digits or by nothing; -1 for the aggregate line.
std::optional<long> CpuLineIndex(std::string_view name) {
  if (!name.starts_with("cpu")) return std::nullopt;
  name.remove_prefix(3);
  if (name.empty()) return -1;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  // The bound matters because ParseStat sizes its vector by this index; without it one odd line
  // could demand a huge allocation.
  if (error != std::errc() || end != name.data() + name.size() || index >= kMaxCpus) return std::nullopt;
  return static_cast<long>(index);
}

// The fields after the name. Kernels before 2.6 give only the first four,
// later ones add the rest one by one; absent fields are 0.
std::optional<CpuTimes> ParseCpuFields(std::string_view fields) {
  CpuTimes times;
  // The order is that of the columns in the file. Columns after steal are ignored; Linux already
  // counts guest time in user and nice.
  std::uint64_t* const targets[] = {&times.user,   &times.nice, &times.system,  &times.idle,
                                    &times.iowait, &times.irq,  &times.softirq, &times.steal};
  std::size_t parsed = 0;
  for (std::uint64_t* target : targets) {
    SkipBlanks(fields);
    if (fields.empty()) break;
    const auto value = TakeNumber(fields);
    if (!value) return std::nullopt;
    *target = *value;
    ++parsed;
  }
  // "10 0 5 80" is accepted with the other four fields at 0, whereas three numbers are too few to
  // be a processor line.
  if (parsed < 4) return std::nullopt;
  return times;
}

// An empty result means that no word is left.
std::string_view TakeWord(std::string_view& text) {
  SkipBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// Some kernel counters, iowait among them, can step back. Such a step counts as no progress
// instead of wrapping to an enormous difference.
std::uint64_t SaturatingDelta(std::uint64_t previous, std::uint64_t current) {
  return current > previous ? current - previous : 0;
}

// "Name:   1234 kB" → bytes; values without a unit are taken as they are.
std::optional<std::uint64_t> MemInfoValue(std::string_view rest) {
  const auto number = TakeNumber(rest);
  if (!number) return std::nullopt;
  SkipBlanks(rest);
  if (rest.empty()) return number;
  // " 1234 kB" gives 1234 * 1024 = 1263616. Another unit is refused, since its scale is unknown
  // here.
  if (rest != "kB") return std::nullopt;
  if (*number > UINT64_MAX / 1024) return std::nullopt;
  return *number * 1024;
}

// Pairs a file key with a pointer to the member it fills, so supporting another key takes just one
// more table row.
struct MemInfoKey {
  std::string_view name;
  std::optional<std::uint64_t> MemInfo::*field;
};
constexpr MemInfoKey kMemInfoKeys[] = {
    {"MemTotal", &MemInfo::memTotal},        {"MemFree", &MemInfo::memFree}, {"MemAvailable", &MemInfo::memAvailable},
    {"Buffers", &MemInfo::buffers},          {"Cached", &MemInfo::cached},   {"CommitLimit", &MemInfo::commitLimit},
    {"Committed_AS", &MemInfo::committedAs},
};

std::optional<std::uint64_t>* MemInfoField(MemInfo& info, std::string_view name) {
  for (const MemInfoKey& key : kMemInfoKeys) {
    if (key.name == name) return &(info.*key.field);
  }
  return nullptr;
}

bool IsAllDigits(const char* name) {
  // Without this test an empty name would pass the loop and count as a number.
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

// Returns true once a valid aggregate line was seen, and out is meaningful just in that case.
// Parts not asked for are left empty, not stale, because both containers are reset first. A
// malformed processor line is skipped, while a malformed aggregate line fails the parse.
bool ParseStat(std::string_view text, StatSample& out, unsigned parts) {
  bool haveTotal = false;
  out.cpus.clear();
  out.contextSwitches.reset();
  while (!text.empty()) {
    // The rest of the file (a line per processor, the interrupt counts) is
    // most of the work, and only the aggregate line is wanted.
    if (haveTotal && parts == kStatTotalOnly) break;
    std::string_view line = NextLine(text);
    const std::string_view name = TakeWord(line);
    if (name == "ctxt") {
      if (parts & kStatContextSwitches) out.contextSwitches = TakeNumber(line);
      continue;
    }
    const auto index = CpuLineIndex(name);
    if (!index || (*index >= 0 && (parts & kStatProcessors) == 0)) continue;
    const auto times = ParseCpuFields(line);
    if (*index < 0) {
      if (haveTotal) continue;
      if (!times) return false;
      out.total = *times;
      haveTotal = true;
    } else if (times) {
      const auto slot = static_cast<std::size_t>(*index);
      // Slots are addressed by processor number, so gaps stay empty: lines for cpu0 and cpu2 give
      // three slots with the middle one unset.
      if (slot >= out.cpus.size()) out.cpus.resize(slot + 1);
      out.cpus[slot] = *times;
    }
  }
  return haveTotal;
}

// Each field is compared on its own before any are added. With idle going from 100 to 150 and
// iowait from 20 to 15, the idle time is 50 + 0 = 50; subtracting the sums would give 45.
CpuDelta Delta(const CpuTimes& previous, const CpuTimes& current) {
  CpuDelta d;
  d.user = SaturatingDelta(previous.user, current.user) + SaturatingDelta(previous.nice, current.nice);
  d.system = SaturatingDelta(previous.system, current.system);
  d.idle = SaturatingDelta(previous.idle, current.idle) + SaturatingDelta(previous.iowait, current.iowait);
  d.irq = SaturatingDelta(previous.irq, current.irq);
  d.softirq = SaturatingDelta(previous.softirq, current.softirq);
  d.steal = SaturatingDelta(previous.steal, current.steal);
  return d;
}

double Percent(std::uint64_t part, std::uint64_t whole) {
  // Two samples taken within one clock tick can show no progress at all.
  if (whole == 0) return 0.0;
  return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

MemInfo ParseMemInfo(std::string_view text) {
  MemInfo info;
  std::size_t found = 0;
  while (!text.empty()) {
    const std::string_view line = NextLine(text);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::optional<std::uint64_t>* field = MemInfoField(info, line.substr(0, colon));
    // The first usable line for a key wins. A line whose value failed to parse leaves the field
    // empty, so a later one may still fill it.
    if (field == nullptr || field->has_value()) continue;
    *field = MemInfoValue(line.substr(colon + 1));
    // The rest of the file holds none of them.
    if (field->has_value() && ++found == std::size(kMemInfoKeys)) break;
  }
  return info;
}

// Prefers the kernel's own estimate and otherwise adds free, buffers and cached: 200, 50 and 300
// give 550. The result never exceeds MemTotal, and without MemTotal there is none.
std::optional<std::uint64_t> AvailablePhysical(const MemInfo& info) {
  if (!info.memTotal) return std::nullopt;
  std::uint64_t available = 0;
  if (info.memAvailable) {
    available = *info.memAvailable;
  } else if (info.memFree) {
    // Each term is below 2^64 and MemTotal caps the sum, so add with a check.
    available = *info.memFree;
    for (const auto& term : {info.buffers, info.cached}) {
      const std::uint64_t add = term.value_or(0);
      // The test is made before adding, because the unsigned sum would wrap unnoticed.
      available = add > UINT64_MAX - available ? UINT64_MAX : available + add;
    }
  } else {
    return std::nullopt;
  }
  return available < *info.memTotal ? available : *info.memTotal;
}

// Skips the three load averages, then takes the number after the slash: "0.50 0.40 0.30 2/345
// 6789" gives 345.
std::optional<std::uint64_t> ParseLoadAvgThreads(std::string_view text) {
  text = NextLine(text);
  for (int i = 0; i < 3; ++i) {
    if (TakeWord(text).empty()) return std::nullopt;
  }
  std::string_view tasks = TakeWord(text);
  const std::size_t slash = tasks.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  tasks.remove_prefix(slash + 1);
  std::uint64_t total = 0;
  const auto [end, error] = std::from_chars(tasks.data(), tasks.data() + tasks.size(), total);
  if (error != std::errc() || end != tasks.data() + tasks.size()) return std::nullopt;
  return total;
}

std::optional<double> ParseUptimeSeconds(std::string_view text) {
  const std::string_view word = TakeWord(text);
  double seconds = 0.0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
  // from_chars also reads "inf" and "nan" into a double, hence the test for a finite value.
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(seconds) || seconds < 0.0)
    return std::nullopt;
  return seconds;
}

// The first field of the line is the total size, counted in pages, not bytes.
std::optional<std::uint64_t> ParseStatmSizePages(std::string_view text) {
  text = NextLine(text);
  return TakeNumber(text);
}

// Reads until end of file, since /proc files report a size of 0 and cannot be measured in advance.
// The buffer's capacity is reused between calls. If opening fails the buffer is untouched; after a
// later failure it holds what was read so far.
bool ReadWholeFile(const std::string& path, std::string& buffer) {
  // Non-blocking, so that a FIFO put in the place of a file cannot hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (buffer.capacity() < 4096) buffer.reserve(4096);
  buffer.resize(buffer.capacity());
  std::size_t size = 0;
  bool ok = true;
  for (;;) {
    // A full buffer doubles, 4096 to 8192 and so on. One that is full at the limit fails, even if
    // the file happens to end right there.
    if (size == buffer.size()) {
      if (buffer.size() >= kMaxFileSize) {
        ok = false;
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    const ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
    // A signal interrupted the call before any data arrived, so the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unused tail, so that the parsers see just the bytes that were read.
  buffer.resize(size);
  return ok;
}

// In /proc the entries made of digits are the processes, so names such as "self" or "meminfo" are
// not counted.
std::optional<std::uint64_t> CountNumericEntries(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::uint64_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsAllDigits(entry->d_name)) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace platform::proc
