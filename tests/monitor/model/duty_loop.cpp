// A busy loop at a duty cycle, in a cgroup of the caller's choosing, for
// the rig test of the energy per application: it moves itself into the
// cgroup (its cgroup.procs), then for the given seconds keeps its processor
// time at DUTY of the time passed, in steps of a millisecond, catching up
// where the machine's load held it back.
//
//   lumivex_duty_loop CGROUP_PROCS DUTY SECONDS

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CGROUP_PROCS DUTY SECONDS\n", argv[0]);
    return 2;
  }
  std::FILE* procs = std::fopen(argv[1], "w");
  if (procs == nullptr || std::fputs("0\n", procs) < 0 || std::fclose(procs) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Ahead of the machine's other work where allowed, so that each loop
  // gets the time it asks for.
  setpriority(PRIO_PROCESS, 0, -10);
  const double duty = std::atof(argv[2]);
  const double seconds = std::atof(argv[3]);
  const double start = Seconds(CLOCK_MONOTONIC);
  const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const timespec pause{0, 1'000'000};
  for (;;) {
    const double passed = Seconds(CLOCK_MONOTONIC) - start;
    if (passed >= seconds) break;
    if (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart < duty * passed) {
      const double until = Seconds(CLOCK_MONOTONIC) + 0.001;
      while (Seconds(CLOCK_MONOTONIC) < until) {
      }
    } else {
      nanosleep(&pause, nullptr);
    }
  }
  return 0;
}
