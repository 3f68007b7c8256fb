#pragma once
// The processor time of each of the user's applications, for the energy
// per application. Where the desktop starts every application in a cgroup
// scope of its own under the user's systemd instance
// (user.slice/user-<uid>.slice/user@<uid>.service/app.slice/), one read of
// each unit's cpu.stat gives that application's time; the folder is kept
// open, with an inotify watch read (never polled) once a read, so that it
// is listed again only when a unit came or went. Where the user's
// processes are not in such units (no user instance, a plain X session),
// the user's own processes of /proc, grouped by their executable's name,
// each /proc/<pid>/stat kept open. Other users' processes are never read:
// their time is in the machine's total with the kernel's, and shows only
// as what no application used.
//
// A read tells what each application used since the read before; the first
// read only sets the start. What a process or a unit used between the last
// read and its end is not seen (it counts as the machine's, not an
// application's). Not thread-safe: one thread at a time reads a source.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What one application used since the read before, in microseconds.
struct AppCpuUse {
  std::string key;  // the application id of an app unit, another unit's name, or the executable's name
  // Desktop ids (without ".desktop") its unit's name may stand for, the
  // likeliest first; empty for processes grouped by name.
  std::vector<std::string> desktopIds;
  std::uint64_t cpuUsec = 0;
};

struct AppCpuRead {
  bool ok = false;     // false: nothing could be read (the window is lost)
  bool start = false;  // the first read: no use yet, only the start
  // Every processor's busy time since the read before (user, system,
  // interrupts, steal), whoever used it.
  std::uint64_t machineUsec = 0;
  std::vector<AppCpuUse> apps;  // by key, each key once
  int systemCalls = 0;          // made by this read
  // What the next read will likely make: the first read opens what later
  // ones keep open.
  int nextSystemCalls = 0;
};

class AppCpuSource {
 public:
  virtual ~AppCpuSource() = default;
  virtual AppCpuRead Read() = 0;
  // True for the cgroup units, false for the processes of /proc.
  virtual bool ByUnits() const = 0;
};

// Where to look: the tree of cgroup v2 (from /proc/self/mountinfo), this
// process's place in it (the "0::" line of /proc/self/cgroup), the /proc
// tree and the user.
struct AppCpuPlaces {
  std::string procRoot = "/proc";
  std::optional<std::string> cgroupMount;  // "/sys/fs/cgroup", "/sys/fs/cgroup/unified"
  std::optional<std::string> ownCgroup;    // "/user.slice/user-1000.slice/user@1000.service/app.slice/..."
  uid_t uid = 0;
};

// This process's places, read from procRoot.
AppCpuPlaces FindAppCpuPlaces(const std::string& procRoot = "/proc");

// The source for these places: the units when this process runs in the
// user's systemd instance and its app.slice can be opened, the processes
// otherwise. Nothing when neither can be read.
std::unique_ptr<AppCpuSource> OpenAppCpuSource(const AppCpuPlaces& places);

// The processes of the user under procRoot, whatever the cgroups say.
std::unique_ptr<AppCpuSource> OpenProcessCpuSource(const std::string& procRoot, uid_t uid);
// The units under a folder that stands for app.slice, with the machine's
// total from machineStat (a cpu.stat, the tree's root's), or from
// procRoot's /proc/stat when that cannot be read.
std::unique_ptr<AppCpuSource> OpenUnitCpuSource(const std::string& appSlice, const std::string& machineStat,
                                                const std::string& procRoot);

// Pure parts, for the tests.
namespace appcpu {

// The mount point of the cgroup2 file system in a mountinfo text.
std::optional<std::string> Cgroup2Mount(std::string_view mountinfo);
// The path of the "0::" line of a /proc/<pid>/cgroup text.
std::optional<std::string> UnifiedPlace(std::string_view cgroupText);
// The app.slice of the user's systemd instance that place lies in
// ("/user.slice/user-1000.slice/user@1000.service/app.slice"); nothing
// outside the instance of that user (a session scope, the root).
std::optional<std::string> AppSliceOf(std::string_view place, uid_t uid);

struct UnitName {
  std::string key;  // what the application is counted under
  std::vector<std::string> desktopIds;
};
// What a unit folder's name stands for, by systemd's naming of
// applications: "app[-<launcher>]-<id>-<random>.scope",
// "app[-<launcher>]-<id>[@<random>].service", "app[-<launcher>]-<id>.slice",
// escapes (\x2d) undone; other units by their name. Nothing for what is no
// unit.
std::optional<UnitName> ParseUnitName(std::string_view folder);

// usage_usec of a cpu.stat text.
std::optional<std::uint64_t> UsageUsec(std::string_view cpuStat);

struct ProcessStat {
  std::string comm;
  std::uint64_t cpuTicks = 0;    // utime + stime
  std::uint64_t startTicks = 0;  // since boot
  bool kernelThread = false;
};
// The fields of a /proc/<pid>/stat text that count here; the name may hold
// any bytes, spaces and parentheses among them.
std::optional<ProcessStat> ParseProcessStat(std::string_view text);

}  // namespace appcpu
}  // namespace platform
