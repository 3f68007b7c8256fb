// The minute's read of the applications' processor times, as the gadget
// makes it on battery: the user's processes of the real /proc with 0, 100
// and 300 more of them sleeping, and the units of a cgroup tree of 20
// scopes made under this machine's cgroup v2 tree (root only). Counters:
// the processes of the machine, the user's read, and the system calls of
// one read.

#include "platform/proc/AppCpu.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kUnits = 20;

// Children of this process that sleep until they are killed.
class Sleepers {
 public:
  explicit Sleepers(int count) {
    const char* argv[] = {"/bin/sleep", "600", nullptr};
    for (int i = 0; i < count; ++i) {
      pid_t pid = 0;
      if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0) m_pids.push_back(pid);
    }
  }
  ~Sleepers() {
    for (pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> m_pids;
};

void BM_AppCpuProcessRead(benchmark::State& state) {
  Sleepers sleepers(static_cast<int>(state.range(0)));
  auto source = platform::OpenProcessCpuSource("/proc", ::getuid());
  source->Read();
  int calls = 0;
  for (auto _ : state) {
    const platform::AppCpuRead read = source->Read();
    calls = read.systemCalls;
    benchmark::DoNotOptimize(read.apps.size());
  }
  int processes = 0, users = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ++processes;
    struct stat info {};
    users += ::stat(entry.path().c_str(), &info) == 0 && info.st_uid == ::getuid();
  }
  state.counters["processes"] = processes;
  state.counters["users_processes"] = users;
  state.counters["system_calls"] = calls;
}
BENCHMARK(BM_AppCpuProcessRead)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

std::string Cgroup2Mount() {
  std::ifstream in("/proc/self/mountinfo");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::appcpu::Cgroup2Mount(text).value_or("");
}

void BM_AppCpuUnitRead(benchmark::State& state) {
  const std::string mount = Cgroup2Mount();
  const std::filesystem::path base = mount + "/lumivex-bench-" + std::to_string(::getpid());
  if (::geteuid() != 0 || mount.empty() || ::mkdir(base.c_str(), 0755) != 0) {
    state.SkipWithError("needs root and a cgroup v2 tree");
    return;
  }
  const std::filesystem::path slice = base / "app.slice";
  ::mkdir(slice.c_str(), 0755);
  for (int i = 0; i < kUnits; ++i)
    ::mkdir((slice / ("app-gnome-bench" + std::to_string(i) + "-1.scope")).c_str(), 0755);
  int calls = 0;
  {
    auto source = platform::OpenUnitCpuSource(slice.string(), mount + "/cpu.stat", "/proc");
    source->Read();
    for (auto _ : state) {
      const platform::AppCpuRead read = source->Read();
      calls = read.systemCalls;
      benchmark::DoNotOptimize(read.apps.size());
    }
  }
  for (int i = 0; i < kUnits; ++i) ::rmdir((slice / ("app-gnome-bench" + std::to_string(i) + "-1.scope")).c_str());
  ::rmdir(slice.c_str());
  ::rmdir(base.c_str());
  state.counters["units"] = kUnits;
  state.counters["system_calls"] = calls;
}
BENCHMARK(BM_AppCpuUnitRead)->Unit(benchmark::kMicrosecond);

}  // namespace
