// The applications' processor times: the names of systemd's units and the
// places of the cgroup tree, the units' cpu.stat over a fixture tree, the
// user's processes over a fixture /proc (ended, reused, unreadable,
// another user's, a thousand of them), and which of the two a process gets.

#include "platform/proc/AppCpu.h"

#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

using platform::AppCpuRead;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace appcpu = platform::appcpu;

namespace {

// USER_HZ, the unit of /proc's times, is 100 on every Linux port.
constexpr std::uint64_t kUsecPerTick = 10000;

// Turns a read into a map from key to microseconds, so that a test can compare it whole. A key
// must occur once in a read, since a second entry would overwrite the first here and hide its
// time; the check inside the loop reports that.
std::map<std::string, std::uint64_t> ByKey(const AppCpuRead& read) {
  std::map<std::string, std::uint64_t> uses;
  for (const platform::AppCpuUse& use : read.apps) {
    EXPECT_FALSE(uses.contains(use.key)) << use.key;
    uses[use.key] = use.cpuUsec;
  }
  return uses;
}

TEST(AppCpuPlaces, TheTreeAndThePlaceOfAProcess) {
  // The hybrid layout has the old controllers mounted beside the unified tree. Only the line whose
  // type after the " - " is cgroup2 counts, although all three lie under /sys/fs/cgroup.
  const char* hybrid =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(appcpu::Cgroup2Mount(hybrid), "/sys/fs/cgroup/unified");
  // Optional fields such as "shared:4" may stand before the dash, so the type has no fixed column
  // counted from the left.
  EXPECT_EQ(appcpu::Cgroup2Mount("30 1 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n"),
            "/sys/fs/cgroup");
  // The kernel writes a space in a mount point as the octal escape \040, which has to be decoded
  // before the path can be opened.
  EXPECT_EQ(appcpu::Cgroup2Mount("30 1 0:26 / /mnt/my\\040tree rw - cgroup2 none rw\n"), "/mnt/my tree");
  EXPECT_FALSE(appcpu::Cgroup2Mount("37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"));
  EXPECT_FALSE(appcpu::Cgroup2Mount(""));

  // The unified tree's line is the one that begins with "0::". The named systemd hierarchy above
  // it has a path too, but it belongs to the old layout.
  EXPECT_EQ(appcpu::UnifiedPlace("9:name=systemd:/\n1:cpu:/\n0::/user.slice/user-1000.slice/session-2.scope\n"),
            "/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(appcpu::UnifiedPlace("0::/\n"), "/");
  EXPECT_FALSE(appcpu::UnifiedPlace("1:cpu:/\n"));

  struct Case {
    const char* place;
    uid_t uid;
    const char* slice;  // null: none
  };
  const Case cases[] = {
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox-42.scope", 1000,
       "/user.slice/user-1000.slice/user@1000.service/app.slice"},
      {"/user.slice/user-1000.slice/user@1000.service/session.slice/org.gnome.Shell@x11.service", 1000,
       "/user.slice/user-1000.slice/user@1000.service/app.slice"},
      {"/user.slice/user-1000.slice/user@1000.service", 1000,
       "/user.slice/user-1000.slice/user@1000.service/app.slice"},
      {"/user.slice/user-1000.slice/session-2.scope", 1000, nullptr},  // a plain X session
      {"/", 1000, nullptr},                                            // no systemd at all
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope", 1001, nullptr},
      {"/user.slice/user-10000.slice/user@10000.service/app.slice/x.scope", 1000, nullptr},
      {"/user.slice/user-1000.slice/user@1000.servicex/app.slice", 1000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const std::optional<std::string> slice = appcpu::AppSliceOf(c.place, c.uid);
    if (c.slice == nullptr) {
      // The message is only evaluated when the expectation fails, which means that a slice is
      // present, so dereferencing it here is valid.
      EXPECT_FALSE(slice) << *slice;
    } else {
      // An empty optional compares unequal to any string, so a missing slice fails here without a
      // check of its own.
      EXPECT_EQ(slice, c.slice);
    }
  }
}

TEST(AppCpuPlaces, WhatAUnitsNameStandsFor) {
  struct Case {
    const char* folder;
    const char* key;  // null: not a unit
    std::vector<std::string> desktopIds;
  };
  // An application's unit loses its "app-" prefix, the launcher's name and the trailing number or
  // "@" instance, and \x2d becomes a dash. So "app-gnome-firefox-4242.scope" gives the key
  // "firefox", with "gnome-firefox" as a second desktop id in case the first part belonged to the
  // name. Other services keep their full name and have no desktop ids, and plain files of the
  // folder are no units.
  const Case cases[] = {
      {"app-gnome-firefox-4242.scope", "firefox", {"firefox", "gnome-firefox"}},
      {"app-org.kde.konsole@7e1c2b.service", "org.kde.konsole", {"org.kde.konsole"}},
      {"app-flatpak-org.mozilla.firefox-118.scope",
       "org.mozilla.firefox",
       {"org.mozilla.firefox", "flatpak-org.mozilla.firefox"}},
      {"app-gnome-org.gnome.Terminal.slice", "org.gnome.Terminal", {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
      {"app-gnome-gnome\\x2dsystem\\x2dmonitor-977.scope",
       "gnome-system-monitor",
       {"gnome-system-monitor", "gnome-gnome-system-monitor"}},
      {"app-blender-1.scope", "blender", {"blender"}},
      {"pipewire.service", "pipewire.service", {}},
      {"dbus-:1.2-org.a11y.atspi.Registry@0.service", "dbus-:1.2-org.a11y.atspi.Registry@0.service", {}},
      {"app-<b>x</b>\xff-1.scope", "<b>x</b>\xff", {"<b>x</b>\xff"}},
      {"cgroup.procs", nullptr, {}},
      {"cpu.stat", nullptr, {}},
      {".scope", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::optional<appcpu::UnitName> unit = appcpu::ParseUnitName(c.folder);
    if (c.key == nullptr) {
      EXPECT_FALSE(unit);
      continue;
    }
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->key, c.key);
    EXPECT_EQ(unit->desktopIds, c.desktopIds);
  }
}

TEST(AppCpuPlaces, TheFilesTextsAndTheirFaults) {
  EXPECT_EQ(appcpu::UsageUsec("usage_usec 196226\nuser_usec 196226\nsystem_usec 0\n"), 196226u);
  EXPECT_FALSE(appcpu::UsageUsec("user_usec 5\n"));
  EXPECT_FALSE(appcpu::UsageUsec("usage_usec x\n"));

  // A process may have spaces and brackets in its name, so the name ends at the last ")" of the
  // line, and the fields are counted from there. User time 250 and system time 50 add up to the
  // 300 ticks expected below.
  const auto stat = appcpu::ParseProcessStat(
      "4711 (Web Content) (x)) S 1 4711 4711 0 -1 4194560 900 0 0 0 250 50 0 0 20 0 30 0 123456 1 2 3\n");
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->comm, "Web Content) (x)");
  EXPECT_EQ(stat->cpuTicks, 300u);
  EXPECT_EQ(stat->startTicks, 123456u);
  EXPECT_FALSE(stat->kernelThread);
  // The flags field tells a kernel thread: 2129984 is 0x00208040, the value the fake kthreadd gets
  // further down.
  const auto kernel = appcpu::ParseProcessStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 9 0 0 20 0 1 0 1 0\n");
  ASSERT_TRUE(kernel);
  EXPECT_TRUE(kernel->kernelThread);
  // A line that ends before the time fields gives no result, rather than a process with zero
  // times.
  EXPECT_FALSE(appcpu::ParseProcessStat("4711 (cut short) S 1 2 3"));
  EXPECT_FALSE(appcpu::ParseProcessStat("no name at all"));
}

// A /proc of the test's making: the machine's line and each process's stat.
class FakeProc {
 public:
  // The machine's line has to exist before a source makes its first read.
  FakeProc() { Machine(0); }
  const std::filesystem::path& Root() const { return m_dir.Path(); }
  // The busy ticks go into the first field while the idle field stays at 5000, so two reads differ
  // by the busy ticks alone. The cpu0 line must not be taken for the total.
  void Machine(std::uint64_t busyTicks) {
    WriteFile(m_dir / "stat",
              "cpu  " + std::to_string(busyTicks) + " 0 0 5000 0 0 0 0 0 0\ncpu0 1 0 0 0 0 0 0 0 0 0\n");
  }
  // Called again for the same number, it replaces the stat file, which is how a test lets time
  // pass. All ticks are written as user time. A different start makes it another process under the
  // same number.
  void Process(int pid, const std::string& comm, std::uint64_t ticks, std::uint64_t start, std::uint64_t flags = 0) {
    std::filesystem::create_directories(m_dir / std::to_string(pid));
    WriteFile(m_dir / std::to_string(pid) / "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 " +
                                                        std::to_string(flags) + " 0 0 0 0 " + std::to_string(ticks) +
                                                        " 0 0 0 20 0 1 0 " + std::to_string(start) + " 0 0\n");
  }
  void End(int pid) { std::filesystem::remove_all(m_dir / std::to_string(pid)); }

 private:
  TempDir m_dir;
};

// The source is opened for the test's own user, who also owns the folders FakeProc makes, so these
// processes count as that user's.
std::unique_ptr<platform::AppCpuSource> Processes(const FakeProc& proc) {
  auto source = platform::OpenProcessCpuSource(proc.Root().string(), ::getuid());
  EXPECT_TRUE(source);
  return source;
}

TEST(ProcessCpu, TheUsersProcessesByNameSinceTheReadBefore) {
  FakeProc proc;
  proc.Process(100, "firefox", 1000, 50);
  proc.Process(101, "firefox", 10, 60);
  proc.Process(102, "emacs", 500, 70);
  proc.Process(2, "kthreadd", 900, 1, 0x00208040);
  auto source = Processes(proc);
  ASSERT_FALSE(source->ByUnits());
  const AppCpuRead start = source->Read();
  ASSERT_TRUE(start.ok);
  // Times are differences between two reads, so the first one only sets the base: it is marked as
  // a start and lists no applications.
  EXPECT_TRUE(start.start);
  EXPECT_TRUE(start.apps.empty());

  proc.Machine(100);
  proc.Process(100, "firefox", 1040, 50);
  proc.Process(101, "firefox", 15, 60);
  proc.Process(102, "emacs", 500, 70);
  proc.Process(2, "kthreadd", 990, 1, 0x00208040);
  const AppCpuRead read = source->Read();
  ASSERT_TRUE(read.ok);
  EXPECT_FALSE(read.start);
  EXPECT_EQ(read.machineUsec, 100 * kUsecPerTick);
  // Processes of one name are summed: firefox used 1040 - 1000 and 15 - 10, together 45 ticks or
  // 450,000 microseconds. An idle emacs stays in the list with 0, while kthreadd is left out in
  // spite of its 90 ticks.
  const std::map<std::string, std::uint64_t> expected{{"firefox", 45 * kUsecPerTick}, {"emacs", 0}};
  EXPECT_EQ(ByKey(read), expected);
  EXPECT_GT(read.systemCalls, 0);
}

TEST(ProcessCpu, AnotherUsersProcessIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
  FakeProc proc;
  proc.Process(100, "mine", 10, 50);
  proc.Process(200, "theirs", 10, 40);
  ASSERT_EQ(::chown((proc.Root() / "200").c_str(), ::getuid() + 4242, 0), 0);
  // The watch does not block, so reading it with nothing queued returns -1 at once instead of
  // hanging the test.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (proc.Root() / "200").c_str(), IN_OPEN | IN_ACCESS), 0);
  auto source = Processes(proc);
  source->Read();
  proc.Machine(50);
  proc.Process(100, "mine", 20, 50);
  proc.Process(200, "theirs", 99, 40);
  ASSERT_EQ(::chown((proc.Root() / "200" / "stat").c_str(), ::getuid() + 4242, 0), 0);
  char events[4096];
  // Emptying the queue here means that only the opens of the next read are judged.
  while (::read(watch, events, sizeof events) > 0) {
  }  // the test's own writes
  const AppCpuRead read = source->Read();
  const std::map<std::string, std::uint64_t> expected{{"mine", 10 * kUsecPerTick}};
  EXPECT_EQ(ByKey(read), expected);
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "another user's process was opened";
  ::close(watch);
}

// What a process used between the last read and its end is the machine's;
// a number given to a new process starts that process's count from nothing.
TEST(ProcessCpu, EndedNewAndReusedProcesses) {
  FakeProc proc;
  proc.Process(100, "short", 100, 50);
  proc.Process(101, "old", 300, 60);
  proc.Process(102, "stays", 10, 70);
  auto source = Processes(proc);
  source->Read();

  proc.Machine(200);
  proc.End(100);                         // ended within the minute
  // The start time gives the reuse away, 60 before and 400 now. Subtracting the old 300 ticks from
  // the new 30 would go below zero in an unsigned count, so the whole 30 are counted.
  proc.Process(101, "reused", 30, 400);  // the number of an ended process, another one
  proc.Process(102, "stays", 20, 70);
  proc.Process(103, "new", 25, 410);  // begun since the read before
  const AppCpuRead read = source->Read();
  ASSERT_TRUE(read.ok);
  const std::map<std::string, std::uint64_t> expected{
      {"reused", 30 * kUsecPerTick}, {"stays", 10 * kUsecPerTick}, {"new", 25 * kUsecPerTick}};
  EXPECT_EQ(ByKey(read), expected);

  // The next read goes on from what this one saw.
  proc.Machine(300);
  proc.Process(101, "reused", 31, 400);
  proc.Process(103, "new", 25, 410);
  // Each process is now measured from the read before: 31 - 30 leaves 1 tick for "reused", and
  // "new" adds nothing to its 25.
  const std::map<std::string, std::uint64_t> next{{"reused", 1 * kUsecPerTick}, {"stays", 0}, {"new", 0}};
  EXPECT_EQ(ByKey(source->Read()), next);
}

TEST(ProcessCpu, AnUnreadableProcessIsLeftOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check needs root's capabilities dropped";
  FakeProc proc;
  proc.Process(100, "open", 10, 50);
  proc.Process(101, "closed", 10, 60);
  ::chmod((proc.Root() / "101" / "stat").c_str(), 0);
  // Root may read a file of mode 0, so the permission checks must be in force before the source is
  // opened and for both reads.
  testsupport::PermissionChecksEnforced enforced;
  auto source = Processes(proc);
  source->Read();
  proc.Machine(10);
  proc.Process(100, "open", 15, 50);
  // The closed process has no entry at all, not one with 0.
  const std::map<std::string, std::uint64_t> expected{{"open", 5 * kUsecPerTick}};
  EXPECT_EQ(ByKey(source->Read()), expected);
}

// Counts this process's open descriptors. The one the iteration itself uses is in every count, so
// it cancels out when two counts are subtracted.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(ProcessCpu, AThousandProcessesWithABoundedNumberOfDescriptors) {
  constexpr int kProcesses = 1000;
  FakeProc proc;
  // The last digit of the number picks the name, which spreads the processes over ten keys with
  // 100 processes each.
  for (int pid = 1000; pid < 1000 + kProcesses; ++pid) proc.Process(pid, "worker" + std::to_string(pid % 10), 5, 9);
  const int before = OpenDescriptors();
  auto source = Processes(proc);
  source->Read();
  proc.Machine(kProcesses * 3);
  for (int pid = 1000; pid < 1000 + kProcesses; ++pid) proc.Process(pid, "worker" + std::to_string(pid % 10), 7, 9);
  const AppCpuRead read = source->Read();
  ASSERT_TRUE(read.ok);
  const std::map<std::string, std::uint64_t> uses = ByKey(read);
  ASSERT_EQ(uses.size(), 10u);
  // Each process went from 5 to 7 ticks, so a key has 100 times 2 ticks, or 2,000,000
  // microseconds.
  for (const auto& [key, usec] : uses) EXPECT_EQ(usec, kProcesses / 10 * 2 * kUsecPerTick) << key;
  // Each process's file costs a call or three a read: one kept open, an
  // open, a read and a close past the most kept.
  EXPECT_GE(read.systemCalls, kProcesses);
  EXPECT_LE(read.systemCalls, 3 * kProcesses + 16);
  // The forecast is exact: 256 files kept open cost one call each, the other 744 cost three, and 4
  // more are fixed, which makes 2492.
  EXPECT_EQ(read.nextSystemCalls, 4 + 256 + 3 * (kProcesses - 256));
  // The descriptors kept are capped at 256 however many processes there are, with room for 4
  // others the source may hold.
  EXPECT_LE(OpenDescriptors() - before, 256 + 4);
}

// A cgroup tree of the test's making: app.slice's units with their cpu.stat.
class FakeSlice {
 public:
  // The slice's folder and the root's cpu.stat must both be there before Open is called.
  FakeSlice() {
    std::filesystem::create_directories(Slice());
    Machine(0);
  }
  std::filesystem::path Slice() const { return m_dir / "app.slice"; }
  std::filesystem::path RootStat() const { return m_dir / "cpu.stat"; }
  void Machine(std::uint64_t usec) { WriteFile(RootStat(), "usage_usec " + std::to_string(usec) + "\nuser_usec 0\n"); }
  // Makes the unit, or sets a new total for one that exists. The empty cgroup.procs stands beside
  // cpu.stat as in a real cgroup folder.
  void Unit(const std::string& name, std::uint64_t usec) {
    std::filesystem::create_directories(Slice() / name);
    WriteFile(Slice() / name / "cpu.stat",
              "usage_usec " + std::to_string(usec) + "\nuser_usec " + std::to_string(usec) + "\nsystem_usec 0\n");
    WriteFile(Slice() / name / "cgroup.procs", "");
  }
  void End(const std::string& name) { std::filesystem::remove_all(Slice() / name); }
  // By default the /proc path does not exist, so the machine's time can only come from the root's
  // cpu.stat.
  std::unique_ptr<platform::AppCpuSource> Open(const std::string& proc = "/nonexistent") const {
    auto source = platform::OpenUnitCpuSource(Slice().string(), RootStat().string(), proc);
    EXPECT_TRUE(source);
    return source;
  }

 private:
  TempDir m_dir;
};

TEST(UnitCpu, EachApplicationsUnitsSinceTheReadBefore) {
  FakeSlice tree;
  tree.Unit("app-gnome-firefox-100.scope", 5'000'000);
  tree.Unit("app-firefox@2.service", 1'000'000);  // another start of the same
  tree.Unit("app-gnome-org.gnome.Terminal.slice", 300);
  tree.Unit("app-gnome-<b>&amp;\\x2d-7.scope", 10);
  tree.Unit("pipewire.service", 70);
  // A plain file among the unit folders, which must not turn up as an application.
  WriteFile(tree.Slice() / "cgroup.procs", "");
  auto source = tree.Open();
  ASSERT_TRUE(source->ByUnits());
  const AppCpuRead start = source->Read();
  ASSERT_TRUE(start.ok);
  EXPECT_TRUE(start.start);

  tree.Machine(2'000'000);
  tree.Unit("app-gnome-firefox-100.scope", 5'600'000);
  tree.Unit("app-firefox@2.service", 1'100'000);
  tree.Unit("app-gnome-org.gnome.Terminal.slice", 1300);
  tree.Unit("app-gnome-<b>&amp;\\x2d-7.scope", 20);
  tree.Unit("pipewire.service", 70);
  const AppCpuRead read = source->Read();
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.machineUsec, 2'000'000u);
  // Both firefox units fall under one key: 600,000 from the scope and 100,000 from the service.
  // The escaped \x2d comes out as a dash, markup characters pass through unchanged, and a unit
  // that used nothing stays in the list with 0.
  const std::map<std::string, std::uint64_t> expected{
      {"firefox", 700'000}, {"org.gnome.Terminal", 1000}, {"<b>&amp;-", 10}, {"pipewire.service", 0}};
  EXPECT_EQ(ByKey(read), expected);
  // Without a change of units the folder is not listed again: one read
  // of the watch, one of each unit and one of the root.
  EXPECT_LE(read.systemCalls, 5 + 2 + 1);
  EXPECT_EQ(read.nextSystemCalls, 5 + 2);
  // A third read with the same units costs exactly what the second one forecast.
  EXPECT_EQ(source->Read().systemCalls, 5 + 2);
}

TEST(UnitCpu, UnitsThatComeGoOrCannotBeRead) {
  FakeSlice tree;
  tree.Unit("app-gnome-gone-1.scope", 100);
  tree.Unit("app-gnome-stays-2.scope", 100);
  auto source = tree.Open();
  source->Read();

  tree.Machine(9000);
  tree.End("app-gnome-gone-1.scope");        // ended within the minute
  tree.Unit("app-gnome-new-4.scope", 2500);  // started within it: all of it counts
  tree.Unit("app-gnome-stays-2.scope", 600);
  tree.Unit("app-gnome-shut-3.scope", 100);
  ::chmod((tree.Slice() / "app-gnome-shut-3.scope" / "cpu.stat").c_str(), 0);
  // Only root needs the checks enforced, as an ordinary user is refused a file of mode 0 anyway.
  // The optional lets the enforcement end before the tree is changed again below.
  std::optional<testsupport::PermissionChecksEnforced> enforced;
  if (::geteuid() == 0) enforced.emplace();
  // The ended unit and the unreadable one are both missing from the result, and neither makes the
  // read as a whole fail.
  const std::map<std::string, std::uint64_t> expected{{"new", 2500}, {"stays", 500}};
  const AppCpuRead read = source->Read();
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(ByKey(read), expected);
  enforced.reset();

  // Without the root's cpu.stat (a kernel before it), the processors' own.
  FakeProc proc;
  proc.Machine(40);
  std::filesystem::remove(tree.RootStat());
  auto fallback = tree.Open(proc.Root().string());
  fallback->Read();
  proc.Machine(70);
  // The machine's time now comes from the fake /proc in ticks: 70 - 40 gives 30, or 300,000
  // microseconds.
  EXPECT_EQ(fallback->Read().machineUsec, 30 * kUsecPerTick);
}

// The units where this process runs in the user's systemd instance, the
// processes where it does not (no instance, a plain X session, another
// user's instance, or no tree).
TEST(AppCpuSourceChoice, UnitsWithAUserInstanceProcessesOtherwise) {
  TempDir tree;
  const uid_t uid = ::getuid();
  const std::string instance =
      "/user.slice/user-" + std::to_string(uid) + ".slice/user@" + std::to_string(uid) + ".service";
  // Only app.slice is made on disk. The session slice case below still gets units, because the
  // source reads app.slice and not the folder the process runs in.
  std::filesystem::create_directories(tree.Path().string() + instance + "/app.slice/app-gnome-lumivex-1.scope");
  WriteFile(tree / "cpu.stat", "usage_usec 1\n");
  FakeProc proc;
  struct Case {
    const char* name;
    std::optional<std::string> mount;
    std::optional<std::string> place;
    bool units;
  };
  // Units need both a mounted tree that has the slice and a place inside this user's instance. The
  // last two cases name a good place but lack the tree, once with no mount known and once with a
  // mount path that does not exist.
  const Case cases[] = {
      {"in an app scope", tree.Path().string(), instance + "/app.slice/app-gnome-lumivex-1.scope", true},
      {"in the instance's session slice", tree.Path().string(), instance + "/session.slice/x.service", true},
      {"in a session scope", tree.Path().string(), "/user.slice/user-" + std::to_string(uid) + ".slice/session-2.scope",
       false},
      {"at the root", tree.Path().string(), "/", false},
      {"in no tree", std::nullopt, instance + "/app.slice/app-gnome-lumivex-1.scope", false},
      {"with the tree missing", (tree / "nothing").string(), instance + "/app.slice/x.scope", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::AppCpuPlaces places{proc.Root().string(), c.mount, c.place, uid};
    const std::unique_ptr<platform::AppCpuSource> source = platform::OpenAppCpuSource(places);
    // There is a source in every case, since a choice against the units falls back to the
    // processes instead of failing.
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ByUnits(), c.units);
  }
}

}  // namespace
