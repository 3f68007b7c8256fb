/*
 * Measures how much processor time applications used between two reads, beside the busy time of
 * the whole machine. OpenAppCpuSource prefers a source that reads the cpu.stat of systemd units
 * and falls back to one that walks /proc. Both sources work alike: Read takes the machine's total
 * first, then each unit's or process's running counter, and reports the difference from the value
 * kept at the read before. The functions in appcpu only parse text they are given, so the sources
 * do all the file access and hold all the state.
 */
#include "platform/proc/AppCpu.h"

#include "platform/FileDescriptor.h"
#include "platform/proc/KeptFile.h"
#include "platform/proc/ProcParsers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <set>

namespace platform {
namespace appcpu {
namespace {

constexpr std::string_view kUserInstance = "user@";
// PF_KTHREAD of a process's flags: the kernel's own threads, root's to
// look at, are the machine's.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;

// Counts from 0 and treats a run of spaces as one separator. An index past the last field gives an
// empty view, which callers see as a failed number or a name that does not match.
std::string_view Field(std::string_view line, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    start = line.find_first_not_of(' ', start);
    if (start == std::string_view::npos) return {};
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (i == index) return line.substr(start, end - start);
    start = end;
  }
}

// mountinfo writes a space, a tab, a newline and a backslash of a path as
// three octal digits.
std::string Unoctal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three characters must follow the backslash. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space; a
    // backslash without three octal digits is copied as it stands.
    if (text[i] == '\\' && text.size() - i > 3) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Calls each for every line without its newline. A last line with no newline still counts, and a
// newline at the very end does not produce an extra empty line.
template <typename Each>
void EachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    each(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// The whole text has to be digits that fit 64 bits: a sign, a trailing character or an overflow
// fails.
bool ToNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// systemd's escape of a unit name: "\xNN" for each byte outside its set.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\x2d" gives 2 * 16 + 13 = 45, a dash. An incomplete or malformed escape is copied
    // unchanged, one character at a time.
    if (text[i] == '\\' && text.size() - i > 3 && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
        HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::optional<std::string> Cgroup2Mount(std::string_view mountinfo) {
  std::optional<std::string> found;
  EachLine(mountinfo, [&](std::string_view line) {
    if (found) return;
    // The number of optional fields before " - " varies from line to line, so the file system type
    // can only be found by counting from the separator. The mount point comes before those fields
    // and has a fixed index, 4 from the start. The first cgroup2 line wins.
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) return;
    if (Field(line.substr(separator + 3), 0) != "cgroup2") return;
    const std::string_view point = Field(line, 4);
    if (!point.empty()) found = Unoctal(point);
  });
  return found;
}

std::optional<std::string> UnifiedPlace(std::string_view cgroupText) {
  std::optional<std::string> found;
  EachLine(cgroupText, [&](std::string_view line) {
    if (!found && line.substr(0, 3) == "0::") found = std::string(line.substr(3));
  });
  return found;
}

std::optional<std::string> AppSliceOf(std::string_view place, uid_t uid) {
  const std::string instance = std::string("/") + std::string(kUserInstance) + std::to_string(uid) + ".service";
  const std::size_t at = place.find(instance);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t end = at + instance.size();
  if (end != place.size() && place[end] != '/') return std::nullopt;
  return std::string(place.substr(0, end)) + "/app.slice";
}

// "app-gnome-org.foo.Bar-1234.scope" loses its suffix, "app-" and "-1234", which leaves
// "gnome-org.foo.Bar". The ids are then "org.foo.Bar" and "gnome-org.foo.Bar", and the first
// becomes the key. Dashes are looked for before the escapes are undone, so a "\x2d" inside an id
// never splits it.
std::optional<UnitName> ParseUnitName(std::string_view folder) {
  std::string_view stem;
  std::string_view suffix;
  for (const std::string_view kind : {".scope", ".service", ".slice"}) {
    if (EndsWith(folder, kind) && folder.size() > kind.size()) {
      stem = folder.substr(0, folder.size() - kind.size());
      suffix = kind;
    }
  }
  if (suffix.empty()) return std::nullopt;
  // A unit outside the "app-" naming keeps its full name, suffix included, as its key and offers
  // no desktop ids.
  if (stem.substr(0, 4) != "app-" || stem.size() == 4) return UnitName{Unescape(folder), {}};
  std::string_view rest = stem.substr(4);
  if (suffix == ".scope") {
    // The random part after the last dash tells one start from another.
    if (const std::size_t dash = rest.rfind('-'); dash != std::string_view::npos && dash > 0)
      rest = rest.substr(0, dash);
  } else if (suffix == ".service") {
    // "org.foo@7" becomes "org.foo", so every instance of a service is counted under one key. An
    // '@' in first place is left alone, since cutting there would leave an empty id.
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos && at > 0) rest = rest.substr(0, at);
  }
  UnitName name;
  // The launcher ("gnome", "kde", "flatpak") is optional: the id after it
  // first, the whole after that.
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos && dash + 1 < rest.size())
    name.desktopIds.push_back(Unescape(rest.substr(dash + 1)));
  name.desktopIds.push_back(Unescape(rest));
  name.key = name.desktopIds.front();
  return name;
}

std::optional<std::uint64_t> UsageUsec(std::string_view cpuStat) {
  std::optional<std::uint64_t> found;
  EachLine(cpuStat, [&](std::string_view line) {
    std::uint64_t value = 0;
    if (!found && Field(line, 0) == "usage_usec" && ToNumber(Field(line, 1), value)) found = value;
  });
  return found;
}

std::optional<ProcessStat> ParseProcessStat(std::string_view text) {
  // The name is taken from the first '(' to the last ')', because it may itself contain either.
  // Looking for the first ')' would shift every later field for a process named "a) b".
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.comm = std::string(text.substr(open + 1, close - open - 1));
  // After the name: state (field 3), ..., utime 14, stime 15, ..., starttime 22.
  const std::string_view fields = text.substr(close + 1);
  std::uint64_t flags = 0, utime = 0, stime = 0;
  // Field 3 of the file has index 0 here, so the index is the field number less 3: flags 9 at 6,
  // utime 14 at 11, stime 15 at 12 and starttime 22 at 19.
  if (!ToNumber(Field(fields, 6), flags) || !ToNumber(Field(fields, 11), utime) ||
      !ToNumber(Field(fields, 12), stime) || !ToNumber(Field(fields, 19), stat.startTicks))
    return std::nullopt;
  stat.cpuTicks = utime + stime;
  stat.kernelThread = (flags & kKernelThreadFlag) != 0;
  return stat;
}

}  // namespace appcpu

namespace {

constexpr std::size_t kListingBufferSize = 32 * 1024;
// Descriptors kept open at most for the processes; past that a process's
// file is opened for each read. Well below the usual limit of 1024.
constexpr std::size_t kMostKeptProcesses = 256;
constexpr std::uint64_t kUsecPerSecond = 1'000'000;

// At 100 ticks a second one tick is 10,000 microseconds; that rate is also assumed when sysconf
// gives no answer.
std::uint64_t UsecPerTick() {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return ticks > 0 ? kUsecPerSecond / static_cast<std::uint64_t>(ticks) : kUsecPerSecond / 100;
}

// A counter that went backwards counts as no use; plain unsigned subtraction would wrap to an
// enormous value.
std::uint64_t Since(std::uint64_t now, std::uint64_t before) { return now >= before ? now - before : 0; }

// A failed read gives an empty text, in which the parsers find nothing, so callers need no error
// path of their own.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  return proc::ReadWholeFile(path, text) ? text : std::string();
}

// The busy time of every processor, from /proc/stat, kept open.
class MachineStat {
 public:
  explicit MachineStat(const std::string& procRoot) : m_file(AT_FDCWD, procRoot + "/stat") {}

  std::optional<std::uint64_t> BusyUsec(int& calls) {
    ++calls;
    if (m_file.Read(m_text) != KeptFile::Result::Read || !proc::ParseStat(m_text, m_sample, proc::kStatTotalOnly))
      return std::nullopt;
    const proc::CpuTimes& t = m_sample.total;
    // Idle and I/O wait time are left out, as the processors do no work in them. With 10,000
    // microseconds a tick, a sum of 500 ticks is 5 seconds, added up over all processors.
    return (t.user + t.nice + t.system + t.irq + t.softirq + t.steal) * m_usecPerTick;
  }

 private:
  KeptFile m_file;
  std::string m_text;
  proc::StatSample m_sample;
  std::uint64_t m_usecPerTick = UsecPerTick();
};

// Every entry of a folder kept open, read from its start.
template <typename Each>
bool ListFolder(int fd, std::vector<char>& buffer, int& calls, Each each) {
  ++calls;
  // The last listing left the folder's offset at its end; without the rewind the next one would
  // find no entries.
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  buffer.resize(kListingBufferSize);
  for (;;) {
    ++calls;
    const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // A failure can come after some entries were already passed to each, so a caller must not take
    // what it gathered for the whole folder.
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      each(std::string_view(entry->d_name), entry->d_type, static_cast<std::uint64_t>(entry->d_ino));
      // Entries differ in length, and only d_reclen tells where the next one begins.
      at += entry->d_reclen;
    }
  }
}

// Reads one cpu.stat for each unit directly under the slice. The map of units survives between
// reads, because each entry holds the usage that the next read subtracts from.
class UnitCpuSource final : public AppCpuSource {
 public:
  UnitCpuSource(FileDescriptor folder, FileDescriptor watch, const std::string& machineStat,
                const std::string& procRoot)
      : m_folder(std::move(folder)), m_watch(std::move(watch)), m_root(AT_FDCWD, machineStat), m_proc(procRoot) {}

  bool ByUnits() const override { return true; }

  AppCpuRead Read() override {
    AppCpuRead read;
    // The folder is listed only when the watch saw a change or nothing was listed yet. A failed
    // listing returns before the machine's or any unit's earlier value is replaced.
    if (Changed(read.systemCalls) && !List(read.systemCalls)) return read;
    const std::optional<std::uint64_t> machine = MachineUsec(read.systemCalls);
    if (!machine) return read;
    read.ok = true;
    // True at the first read, and again when MachineUsec drops the earlier total on switching to
    // another counter. Such a read reports no applications but still stores every usage it gets,
    // so the next one has a starting point.
    read.start = !m_machine;
    read.machineUsec = m_machine ? Since(*machine, *m_machine) : 0;
    m_machine = machine;
    std::map<std::string, AppCpuUse> apps;
    for (auto unit = m_units.begin(); unit != m_units.end();) {
      ++read.systemCalls;
      const KeptFile::Result result = unit->second.file.Read(m_text);
      const std::optional<std::uint64_t> usage = result == KeptFile::Result::Read ? appcpu::UsageUsec(m_text)
                                                                                  : std::nullopt;
      if (result == KeptFile::Result::Missing) {
        // The unit ended since the listing: what it used since the last
        // read is not known.
        unit = m_units.erase(unit);
        continue;
      }
      if (usage) {
        // A known unit that went from 5,000 to 7,500 used 2,500. One without an earlier value is
        // charged its full count, which is reported only if the unit appeared after the first
        // listing.
        const std::uint64_t used = unit->second.usage ? Since(*usage, *unit->second.usage) : *usage;
        // A unit found at the first read began before it.
        if (!read.start && (unit->second.usage || unit->second.newSinceRead)) {
          // Several units can share a key, such as two starts of one application, and their times
          // are added up here.
          AppCpuUse& app = apps[unit->second.name.key];
          app.key = unit->second.name.key;
          app.desktopIds = unit->second.name.desktopIds;
          app.cpuUsec += used;
        }
        unit->second.usage = usage;
      }
      // The mark lasts for one read. If that read gave no usage, the next value only sets a
      // starting point, since it could cover more than one window.
      unit->second.newSinceRead = false;
      ++unit;
    }
    // The map is sorted, so the list comes out in key order with each key once.
    for (auto& [key, app] : apps) read.apps.push_back(std::move(app));
    // The watch, each unit's file, the machine's.
    read.nextSystemCalls = static_cast<int>(m_units.size()) + 2;
    return read;
  }

 private:
  struct Unit {
    Unit(int folder, const std::string& unitFolder, appcpu::UnitName parsed, bool isNew)
        : file(folder, unitFolder + "/cpu.stat"), name(std::move(parsed)), newSinceRead(isNew) {}
    KeptFile file;
    appcpu::UnitName name;
    // Empty until the first successful read of the file.
    std::optional<std::uint64_t> usage;
    bool newSinceRead = false;
  };

  // Whether a unit came or went since the last look; the watch's events
  // are only counted, never waited for.
  bool Changed(int& calls) {
    if (!m_listed) return true;
    bool changed = false;
    for (;;) {
      ++calls;
      // What the events say does not matter, only that there were some. They are read until none
      // is left, as a leftover would cause a needless listing at the next read.
      const ssize_t n = ::read(m_watch.Get(), m_events.data(), m_events.size());
      if (n > 0) {
        changed = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EAGAIN: nothing more. Any other failure: list to be sure.
      return changed || (n < 0 && errno != EAGAIN);
    }
  }

  // Brings the map in line with the folder: units already known keep their entry and thus their
  // last usage, new ones are added, and those no longer listed are dropped.
  bool List(int& calls) {
    std::set<std::string> seen;
    const bool listed =
        ListFolder(m_folder.Get(), m_listing, calls, [&](std::string_view name, unsigned char type, std::uint64_t) {
          // The slice's own control files are passed over by type. A file system that reports no
          // type leaves the decision to the name.
          if (type != DT_DIR && type != DT_UNKNOWN) return;
          std::optional<appcpu::UnitName> unit = appcpu::ParseUnitName(name);
          if (!unit) return;
          const std::string folder(name);
          seen.insert(folder);
          if (!m_units.contains(folder))
            m_units.try_emplace(folder, m_folder.Get(), folder, std::move(*unit), m_listed);
        });
    // Must come before the removal below: after a listing that broke off, seen is incomplete and
    // running units would be erased along with their usage.
    if (!listed) return false;
    std::erase_if(m_units, [&](const auto& unit) { return !seen.contains(unit.first); });
    // Set only after the entries are made, because their constructor takes it as the "new" mark.
    // Units of the first listing thus count as older than the first read.
    m_listed = true;
    return true;
  }

  std::optional<std::uint64_t> MachineUsec(int& calls) {
    if (m_rootReadable) {
      ++calls;
      if (m_root.Read(m_text) == KeptFile::Result::Read) {
        if (const std::optional<std::uint64_t> usage = appcpu::UsageUsec(m_text)) return usage;
      }
      // A kernel before the root's cpu.stat: the processors' own count,
      // from now on.
      m_rootReadable = false;
      // The two counters have different starting values, so a difference between them would mean
      // nothing. Without an earlier total the current read becomes a start.
      m_machine.reset();
    }
    return m_proc.BusyUsec(calls);
  }

  FileDescriptor m_folder;
  FileDescriptor m_watch;
  KeptFile m_root;
  MachineStat m_proc;
  bool m_rootReadable = true;
  bool m_listed = false;
  std::map<std::string, Unit> m_units;
  std::optional<std::uint64_t> m_machine;
  std::vector<char> m_listing;
  // One inotify event is at most its 16-byte header and a name of 256 bytes, so this buffer has
  // room for several; read fails if not even one fits.
  std::array<char, 4096> m_events{};
  std::string m_text;
};

// Lists /proc at each read and sums the ticks of the user's processes by name. Visit does the work
// for one process, ReadStat manages its descriptor, and m_processes carries the counters from one
// read to the next.
class ProcessCpuSource final : public AppCpuSource {
 public:
  ProcessCpuSource(FileDescriptor proc, const std::string& procRoot, uid_t uid)
      : m_proc(std::move(proc)), m_machineStat(procRoot), m_uid(uid), m_usecPerTick(UsecPerTick()) {}

  bool ByUnits() const override { return false; }

  AppCpuRead Read() override {
    AppCpuRead read;
    const std::optional<std::uint64_t> machine = m_machineStat.BusyUsec(read.systemCalls);
    if (!machine) return read;
    std::map<std::string, std::uint64_t> ticks;
    std::set<pid_t> present;
    const bool first = !m_machine;
    // Gathered apart from m_newestStart and merged after the listing, so that each process in this
    // pass is compared with the youngest of the earlier reads and not with one visited a moment
    // ago.
    std::uint64_t newest = 0;
    const bool listed = ListFolder(m_proc.Get(), m_listing, read.systemCalls,
                                   [&](std::string_view name, unsigned char type, std::uint64_t inode) {
                                     pid_t pid = 0;
                                     if ((type != DT_DIR && type != DT_UNKNOWN) || !ToPid(name, pid)) return;
                                     present.insert(pid);
                                     Visit(pid, name, inode, first, ticks, newest, read.systemCalls);
                                   });
    if (!listed) return read;
    // The processes that ended, or whose number now belongs to another.
    for (auto process = m_processes.begin(); process != m_processes.end();) {
      if (present.contains(process->first)) {
        ++process;
        continue;
      }
      CloseStat(process->second, read.systemCalls);
      process = m_processes.erase(process);
    }
    read.ok = true;
    read.start = first;
    read.machineUsec = first ? 0 : Since(*machine, *m_machine);
    m_machine = machine;
    m_newestStart = std::max(m_newestStart, newest);
    for (const auto& [comm, count] : ticks) read.apps.push_back({comm, {}, count * m_usecPerTick});
    read.nextSystemCalls = NextCalls();
    return read;
  }

 private:
  struct Process {
    // Tells whether a number still belongs to the same process: a different inode under the same
    // pid makes Visit start over.
    std::uint64_t inode = 0;
    // False also for kernel threads and files that may not be opened. Such entries stay in the map
    // so that they are not examined again at each read.
    bool ours = false;
    FileDescriptor fd;
    std::uint64_t startTicks = 0;
    std::uint64_t cpuTicks = 0;
    std::string comm;
  };

  // The machine's file and the listing, then a read of each kept file, an
  // open, a read and a close of each other process of the user's.
  int NextCalls() const {
    // One read of the machine's file, one lseek and two getdents64, the second of which reports
    // the end. With 10 kept files and 5 others the estimate is 4 + 10 + 15 = 29.
    int calls = 4;
    for (const auto& [pid, process] : m_processes) {
      if (process.ours) calls += process.fd.IsOpen() ? 1 : 3;
    }
    return calls;
  }

  // Other names in /proc, such as "self", are no numbers and fail. The upper limit keeps the value
  // within pid_t.
  static bool ToPid(std::string_view name, pid_t& pid) {
    std::uint64_t value = 0;
    if (!ToNumber(name, value) || value == 0 || value > (1u << 30)) return false;
    pid = static_cast<pid_t>(value);
    return true;
  }

  static bool ToNumber(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
  }

  // Whose the process is, by its folder's owner: another user's is never
  // opened. A folder seen before with the same inode is the same process.
  void Visit(pid_t pid, std::string_view name, std::uint64_t inode, bool first,
             std::map<std::string, std::uint64_t>& ticks, std::uint64_t& newest, int& calls) {
    auto found = m_processes.find(pid);
    if (found != m_processes.end() && found->second.inode != inode) {
      Forget(found, calls);
      found = m_processes.end();
    }
    // Has to be noted before the entry is created below, after which found is valid for a new
    // process too.
    const bool known = found != m_processes.end();
    if (!known) {
      const std::string folder(name);
      struct stat info {};
      ++calls;
      // A process that ended in between leaves no entry.
      if (::fstatat(m_proc.Get(), folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      found = m_processes.try_emplace(pid).first;
      found->second.inode = inode;
      found->second.ours = info.st_uid == m_uid;
    }
    Process& process = found->second;
    if (!process.ours) return;
    std::optional<appcpu::ProcessStat> stat = ReadStat(pid, process, calls);
    if (stat && stat->kernelThread) {
      CloseStat(process, calls);
      process.ours = false;
      return;
    }
    if (!stat) {
      // An ended process is forgotten; one that cannot be read stays known
      // as not to be read.
      if (process.ours) Forget(found, calls);
      return;
    }
    newest = std::max(newest, stat->startTicks);
    // The name is compared as well, because a process that executes another program keeps its pid
    // and start time but now counts under a different name.
    const bool same = known && process.startTicks == stat->startTicks && process.comm == stat->comm;
    // Stays 0 for a process whose earlier use cannot be placed in time. If the youngest start seen
    // before was 9,000, an unknown process started at 9,500 with 40 ticks is charged all 40, while
    // one started at 8,000 is charged nothing now and measured from here on.
    std::uint64_t used = 0;
    if (same) {
      used = Since(stat->cpuTicks, process.cpuTicks);
    } else if (!first && stat->startTicks >= m_newestStart) {
      // Begun since the read before (no process of ours seen then is
      // younger): all it used is this window's.
      used = stat->cpuTicks;
    }
    process.startTicks = stat->startTicks;
    process.cpuTicks = stat->cpuTicks;
    process.comm = stat->comm;
    // The first read only stores the counters, so ticks stays empty and no application is
    // reported.
    if (!first) ticks[stat->comm] += used;
  }

  // Expects the descriptor to be closed. On failure nothing runs after openat, so errno still
  // tells ReadStat the reason.
  bool OpenStat(pid_t pid, Process& process, int& calls) {
    const std::string path = std::to_string(pid) + "/stat";
    ++calls;
    const int fd = ::openat(m_proc.Get(), path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    process.fd.Reset(fd);
    ++m_kept;
    return true;
  }

  // Does nothing when the file is already closed; otherwise m_kept would be lowered twice for one
  // descriptor.
  void CloseStat(Process& process, int& calls) {
    if (!process.fd.IsOpen()) return;
    ++calls;
    process.fd.Close();
    --m_kept;
  }

  // A kept file whose process ended fails: the number may have a new
  // process behind it, opened once more by its path.
  std::optional<appcpu::ProcessStat> ReadStat(pid_t pid, Process& process, int& calls) {
    const bool wasOpen = process.fd.IsOpen();
    if (!wasOpen && !OpenStat(pid, process, calls)) {
      // Not to be opened (it ended, or it cannot be read): left alone
      // until its folder changes.
      process.ours = errno == ENOENT || errno == ESRCH;
      return std::nullopt;
    }
    ++calls;
    bool ok = PreadWhole(process.fd.Get());
    // Only a descriptor from an earlier read is worth a second try. One opened just now that fails
    // belongs to a process that has ended.
    if (!ok && wasOpen) {
      CloseStat(process, calls);
      if (OpenStat(pid, process, calls)) {
        ++calls;
        ok = PreadWhole(process.fd.Get());
      }
    }
    // The count includes a file opened just now: with 256 already kept, the 257th is read and
    // closed again, and will be reopened at each read. Closing does not touch m_text, which is
    // parsed next.
    if (m_kept > kMostKeptProcesses) CloseStat(process, calls);
    if (!ok) return std::nullopt;
    return appcpu::ParseProcessStat(m_text);
  }

  // A full buffer may mean cut-off text, so it is doubled and the file read again from offset 0. A
  // text of 1,500 bytes fills the first 1,024, then fits in 2,048. At 8,192 bytes the result is
  // accepted as it is.
  bool PreadWhole(int fd) {
    m_text.resize(1024);
    for (;;) {
      const ssize_t n = ::pread(fd, m_text.data(), m_text.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (static_cast<std::size_t>(n) < m_text.size() || m_text.size() >= 8192) {
        m_text.resize(static_cast<std::size_t>(n));
        return true;
      }
      m_text.resize(m_text.size() * 2);
    }
  }

  void Forget(std::map<pid_t, Process>::iterator process, int& calls) {
    CloseStat(process->second, calls);
    m_processes.erase(process);
  }

  FileDescriptor m_proc;
  MachineStat m_machineStat;
  uid_t m_uid;
  std::uint64_t m_usecPerTick;
  std::map<pid_t, Process> m_processes;
  std::size_t m_kept = 0;
  // Never falls, even when the youngest process ends.
  std::uint64_t m_newestStart = 0;
  std::optional<std::uint64_t> m_machine;
  std::vector<char> m_listing;
  std::string m_text;
};

}  // namespace

// Either place stays empty when its file cannot be read or has no matching line, which leads
// OpenAppCpuSource to the processes.
AppCpuPlaces FindAppCpuPlaces(const std::string& procRoot) {
  AppCpuPlaces places;
  places.procRoot = procRoot;
  places.cgroupMount = appcpu::Cgroup2Mount(ReadSmallFile(procRoot + "/self/mountinfo"));
  places.ownCgroup = appcpu::UnifiedPlace(ReadSmallFile(procRoot + "/self/cgroup"));
  places.uid = ::getuid();
  return places;
}

std::unique_ptr<AppCpuSource> OpenProcessCpuSource(const std::string& procRoot, uid_t uid) {
  FileDescriptor proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc.IsOpen()) return nullptr;
  return std::make_unique<ProcessCpuSource>(std::move(proc), procRoot, uid);
}

std::unique_ptr<AppCpuSource> OpenUnitCpuSource(const std::string& appSlice, const std::string& machineStat,
                                                const std::string& procRoot) {
  FileDescriptor folder(::open(appSlice.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return nullptr;
  // Changed reads until there is nothing left, so the descriptor must not block. The watch is in
  // place before the source first lists the folder; a unit created in between is therefore listed
  // or reported, not missed.
  FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch.IsOpen() || ::inotify_add_watch(watch.Get(), appSlice.c_str(),
                                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                                 IN_MOVE_SELF | IN_ONLYDIR) < 0)
    return nullptr;
  return std::make_unique<UnitCpuSource>(std::move(folder), std::move(watch), machineStat, procRoot);
}

std::unique_ptr<AppCpuSource> OpenAppCpuSource(const AppCpuPlaces& places) {
  if (places.cgroupMount && places.ownCgroup) {
    if (const std::optional<std::string> slice = appcpu::AppSliceOf(*places.ownCgroup, places.uid)) {
      if (std::unique_ptr<AppCpuSource> units =
              OpenUnitCpuSource(*places.cgroupMount + *slice, *places.cgroupMount + "/cpu.stat", places.procRoot))
        return units;
    }
  }
  return OpenProcessCpuSource(places.procRoot, places.uid);
}

}  // namespace platform
