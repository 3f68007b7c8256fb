// A simulated day: the monitor window's tick run 86,400 times with the
// clock advanced one second each, against a fixture battery that
// discharges, charges, disappears and comes back, with power-profiles-daemon
// restarted halfway. Run under the sanitizers: a leak or a fault ends it
// with a report. It prints the live heap every simulated hour and fails when
// the heap grows by more than the allowance over the day.
// Usage: lumivex_soak [--ticks N] [--allowance-kb K] [--retain-bytes-per-tick B]
// The last keeps B bytes more alive at every tick, a growth the run must
// catch.

#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"
#include "support/DbusRig.h"
#include "support/MonitorHarness.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::uint64_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
#endif
}

// The battery at second t of the day: discharging for the first six hours,
// gone for half an hour, back and charging until full, then on mains.
class DayBattery {
 public:
  explicit DayBattery(std::filesystem::path supplies)
      : m_dir(std::move(supplies) / "BAT0"), m_mains(m_dir.parent_path() / "AC") {}

  void At(int t) {
    const bool gone = t >= 6 * 3600 && t < 6 * 3600 + 1800;
    if (gone) {
      if (m_present) std::filesystem::remove_all(m_dir);
      m_present = false;
      return;
    }
    if (!m_present) Create();
    if (t % 30 != 0) return;  // the fixture changes twice a minute
    const bool charging = t >= 6 * 3600;
    const long long full = 50160000;
    long long now = 0;
    if (!charging) {
      now = full - static_cast<long long>(t) * 1800;  // about 6.5 W
    } else {
      now = 10000000 + static_cast<long long>(t - 6 * 3600 - 1800) * 2400;
    }
    if (now > full) now = full;
    if (now < 0) now = 0;
    const char* status = !charging ? "Discharging" : now >= full ? "Full" : "Charging";
    Write("status", status);
    Write("energy_now", std::to_string(now));
    Write("power_now", now >= full ? "0" : charging ? "8640000" : "6480000");
    Write("capacity", std::to_string(now * 100 / full));
    testsupport::WriteFile(m_mains / "online", charging ? "1\n" : "0\n");
  }

 private:
  void Write(const char* name, const std::string& value) { testsupport::WriteFile(m_dir / name, value + "\n"); }

  void Create() {
    std::filesystem::create_directories(m_dir);
    std::filesystem::create_directories(m_mains);
    testsupport::WriteFile(m_mains / "type", "Mains\n");
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"type", "Battery"},
                                      {"present", "1"},
                                      {"energy_full_design", "57020000"},
                                      {"energy_full", "50160000"},
                                      {"voltage_now", "11926000"},
                                      {"voltage_min_design", "11400000"},
                                      {"manufacturer", "SANYO"},
                                      {"model_name", "45N1001"},
                                      {"serial_number", "12345"}})
      Write(name, value);
    m_present = true;
  }

  std::filesystem::path m_dir;
  std::filesystem::path m_mains;
  bool m_present = false;
};

constexpr int kTicksPerHour = 3600;
// Samples a short run takes at least, so that it compares something.
constexpr int kSamplesPerShortRun = 10;

// The heap is compared from the end of the warm-up on: everything has been
// through its first use by the end of the first hour, or of the first
// quarter of a run shorter than a day's first hours.
int WarmUpTicks(int ticks) { return std::min(kTicksPerHour, ticks / 4); }
int SampleEveryTicks(int ticks) { return std::clamp(ticks / kSamplesPerShortRun, 1, kTicksPerHour); }

}  // namespace

int main(int argc, char** argv) {
  int ticks = 86400;
  long allowanceKb = 1024;
  long retainPerTick = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ticks") == 0) ticks = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--allowance-kb") == 0) allowanceKb = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--retain-bytes-per-tick") == 0) retainPerTick = std::atol(argv[i + 1]);
  }
  const int warmUp = WarmUpTicks(ticks);
  const int sampleEvery = SampleEveryTicks(ticks);
  std::vector<std::string> retained;

  // The private buses before anything connects.
  testsupport::DbusRig rig;
  if (!rig.StartPowerProfiles()) {
    std::fprintf(stderr, "soak: power-profiles-daemon did not start\n");
    return 1;
  }
  testsupport::MonitorHarness harness;
  DayBattery battery(harness.dir / "power_supply");
  battery.At(0);
  platform::SettableClock clock(1798761600);  // 2027-01-01 00:00 UTC
  platform::ScopedService<platform::Clock> clockService(clock);

  int status = 0;
  {
    auto window = harness.Create();
    window->show();
    window->OnCommand(IDC_ZONE_BATTERY);
    window->OnCommand(IDC_REST);  // the list, and with it the measurement buttons
    window->OnCommand(IDC_MESURE_START);
    std::uint64_t baseline = 0;
    std::uint64_t peak = 0;
    for (int t = 1; t <= ticks; ++t) {
      clock.Advance(1);
      battery.At(t);
      if (t == ticks / 2) {
        rig.StopPowerProfiles();
        rig.StartPowerProfiles();
      }
      window->OnTimer(CLumivexDlg::kTimerId);
      if (t % 10 == 0) QCoreApplication::processEvents();
      if (retainPerTick > 0) retained.emplace_back(static_cast<std::size_t>(retainPerTick), 'r');
      if (t == warmUp) baseline = LiveHeapBytes();
      if (t % sampleEvery == 0 || t == ticks) {
        const std::uint64_t live = LiveHeapBytes();
        if (t >= warmUp && live > peak) peak = live;
        std::printf("tick %6d  heap %8.1f kB\n", t, live / 1024.0);
        std::fflush(stdout);
      }
    }
    if (baseline != 0 && peak > baseline + static_cast<std::uint64_t>(allowanceKb) * 1024) {
      std::fprintf(stderr, "soak: heap grew from %.1f kB to %.1f kB\n", baseline / 1024.0, peak / 1024.0);
      status = 1;
    }
  }
  QCoreApplication::processEvents();
  return status;
}
