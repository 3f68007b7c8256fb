// The real gadget's way out: a termination request at any moment of its
// start-up ends it with status 0, also on a loaded machine with a system
// bus that does not answer, and also when no more threads can be had.

#include "support/DbusRig.h"
#include "support/GadgetProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether the process has its handler for SIGTERM installed (SigCgt).
bool CatchesSigterm(pid_t pid) {
  const std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:");
  return at != std::string::npos && ((std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
}

// Whether the child has ended, leaving it to be reaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool WaitUntilCatching(pid_t pid, milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (!CatchesSigterm(pid)) {
    if (SteadyClock::now() > deadline || Ended(pid)) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// The child's wait status once it has ended; it is killed when it has not
// ended within the limit (a hang is a failure too).
int EndStatus(pid_t pid, milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (SteadyClock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return status;
}

std::string Describe(int status) {
  if (status == -1) return "did not end";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// Processes that keep the given processors busy for as long as they live.
class BusyProcessors {
 public:
  BusyProcessors(const cpu_set_t& processors, int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::sched_setaffinity(0, sizeof processors, &processors);
        volatile unsigned spin = 0;
        for (;;) spin = spin + 1u;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyProcessors() {
    for (pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

// The calling thread on the given processors until the scope ends, so that
// what it starts runs there.
class ScopedAffinity {
 public:
  explicit ScopedAffinity(const cpu_set_t& processors) {
    ::sched_getaffinity(0, sizeof m_saved, &m_saved);
    ::sched_setaffinity(0, sizeof processors, &processors);
  }
  ~ScopedAffinity() { ::sched_setaffinity(0, sizeof m_saved, &m_saved); }
  ScopedAffinity(const ScopedAffinity&) = delete;
  ScopedAffinity& operator=(const ScopedAffinity&) = delete;

 private:
  cpu_set_t m_saved{};
};

constexpr int kStressRuns = 12;
constexpr int kLatestSigtermMs = 2500;  // start-up, the first bus attempts and their retries
constexpr int kBusyProcesses = 6;
constexpr milliseconds kExitLimit{15000};

// SIGTERM at random moments of start-up, the gadget and six busy processes
// sharing two processors, the system bus stopped: every run that had its
// handler ends with status 0 and says nothing (one that had not yet ends by
// the signal). LUMIVEX_EXIT_STRESS_RUNS runs more.
TEST(GadgetExit, SigtermAtAnyMomentOfStartUpOnAFrozenBusUnderLoad) {
  testsupport::DbusRig rig;
  ASSERT_TRUE(testsupport::DbusRig::PauseSystemBus());
  const char* wanted = std::getenv("LUMIVEX_EXIT_STRESS_RUNS");
  const int runs = wanted != nullptr ? std::atoi(wanted) : kStressRuns;
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(0, kLatestSigtermMs);
  cpu_set_t two{};
  CPU_ZERO(&two);
  CPU_SET(0, &two);
  CPU_SET(1, &two);
  BusyProcessors load(two, kBusyProcesses);

  std::vector<std::string> failures;
  for (int run = 0; run < runs; ++run) {
    testsupport::TempDir dir;
    pid_t pid = 0;
    {
      ScopedAffinity pinned(two);
      pid = testsupport::StartGadget(LUMIVEX_BINARY, dir.Path());
    }
    ASSERT_GT(pid, 0);
    const int delay = delayMs(random);
    std::this_thread::sleep_for(milliseconds(delay));
    const bool caught = CatchesSigterm(pid);
    ::kill(pid, SIGTERM);
    const int status = EndStatus(pid, kExitLimit);
    const bool clean = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                       testsupport::ReadFile(dir / "stderr").empty();
    const bool early = !caught && status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    if (!clean && !early) {
      failures.push_back("SIGTERM after " + std::to_string(delay) + " ms (handler " + (caught ? "in" : "not yet in") +
                         " place): " + Describe(status) + "; stderr: " + testsupport::ReadFile(dir / "stderr"));
    }
  }
  testsupport::DbusRig::ResumeSystemBus();
  std::string told;
  for (std::size_t i = 0; i < failures.size() && i < 3; ++i) told += "\n" + failures[i];
  EXPECT_TRUE(failures.empty()) << "seed " << seed << ", " << failures.size() << " of " << runs << " runs:" << told;
}

// No thread to be had (a user's process limit reached, as on a loaded
// machine): the gadget still starts, and SIGTERM ends it with status 0.
TEST(GadgetExit, NoThreadToBeHadIsNoAbort) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user of no processes of its own needs root";
  for (const char* tool : {"/usr/bin/setpriv", "/usr/bin/prlimit"}) {
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
  }
  // A user that runs nothing else, so that the limit counts the gadget's
  // threads alone.
  constexpr const char* kLoneUser = "64999";
  for (const int limit : {1, 2, 3, 4}) {
    SCOPED_TRACE("threads " + std::to_string(limit));
    testsupport::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    const std::filesystem::path exe = dir / "lumivex";
    std::filesystem::copy_file(LUMIVEX_BINARY, exe);
    const std::string limitArg = "--nproc=" + std::to_string(limit);
    const std::string err = (dir / "stderr").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-session", 1);
      ::setenv("HOME", dir.Path().c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      // LeakSanitizer's check at exit needs a thread of its own.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
      if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(127);
      ::execl("/usr/bin/setpriv", "setpriv", "--reuid", kLoneUser, "--regid", kLoneUser, "--clear-groups",
              "/usr/bin/prlimit", limitArg.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const bool started = WaitUntilCatching(pid, milliseconds(10000));
    ::kill(pid, SIGTERM);
    const int status = EndStatus(pid, kExitLimit);
    EXPECT_TRUE(started) << Describe(status) << "; " << testsupport::ReadFile(err);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << Describe(status) << "; " << testsupport::ReadFile(err);
    EXPECT_EQ(testsupport::ReadFile(err), "");
  }
}

}  // namespace
