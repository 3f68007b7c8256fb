// The model's energy per application: the energy of each window on battery
// summed from the batteries' readings, a window closed at the minute (later
// where a read costs more), the first read of a discharge only its start,
// its end closing the last window, the largest consumer named. Then on the
// rig: real cgroup scopes with busy loops at 10, 30 and 60 % under this
// machine's cgroup v2 tree, a fixture battery at a known power, the
// windows written to a history, and the report's figures of the discharge.

#include "battery/fixtures/SupplyTree.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "monitor/model/AppTrack.h"
#include "monitor/model/EstimateText.h"
#include "platform/Clock.h"
#include "platform/proc/AppCpu.h"
#include "platform/sysfs/BatteryDetails.h"
#include "platform/sysfs/SupplyAttributes.h"
#include "report/AppFigures.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

using history::apps::kIdleId;
using history::apps::kOtherId;

// A source that gives the reads a test scripts, and counts them.
class ScriptedSource final : public platform::AppCpuSource {
 public:
  explicit ScriptedSource(std::deque<platform::AppCpuRead>* reads) : m_reads(reads) {}
  platform::AppCpuRead Read() override {
    if (m_reads->empty()) return {};
    platform::AppCpuRead read = m_reads->front();
    m_reads->pop_front();
    return read;
  }
  bool ByUnits() const override { return false; }

 private:
  std::deque<platform::AppCpuRead>* m_reads;
};

platform::AppCpuRead Start() { return {true, true, 0, {}, 900, 3}; }
// A read, and the calls the next one will likely make.
platform::AppCpuRead Use(std::uint64_t machine, std::vector<platform::AppCpuUse> apps, int nextCalls = 3) {
  return {true, false, machine, std::move(apps), nextCalls, nextCalls};
}

platform::BatteryDetails Battery(const char* status, std::uint64_t powerMw, std::uint64_t energyMwh = 40000) {
  platform::BatteryDetails b;
  b.name = "BAT0";
  b.status = status;
  b.powerUw = powerMw * 1000;
  b.energyNowUwh = energyMwh * 1000;
  return b;
}

class AppTrackTest : public testing::Test {
 protected:
  void SetUp() override { testsupport::Application(); }
  std::unique_ptr<monitor::AppTrack> Track(std::int64_t shortestMs = 30000) {
    monitor::AppTrackOptions options;
    options.shortestWindowMs = shortestMs;
    options.processors = 4;
    options.inBackground = false;
    options.mostReadCallsPerSecond = 2.0;
    auto track = std::make_unique<monitor::AppTrack>(std::make_unique<ScriptedSource>(&reads), nullptr, options);
    track->SetRecorder(recorder.get());
    return track;
  }
  // Readings every 5 s from ms, at powerMw, up to (not at) untilMs.
  void Discharge(monitor::AppTrack& track, std::int64_t fromMs, std::int64_t untilMs, std::uint64_t powerMw) {
    for (std::int64_t ms = fromMs; ms < untilMs; ms += 5000)
      track.TakeBatteries({Battery("Discharging", powerMw)}, false, kT0 + ms / 1000, ms);
  }
  std::vector<history::AppTotal> Rows() {
    EXPECT_TRUE(recorder->Flush(5000));
    history::HistoryReader reader;
    EXPECT_EQ(reader.Open(dir / history::kHistoryFileName), history::ReadOutcome::Read);
    std::vector<history::AppTotal> totals;
    EXPECT_TRUE(reader.AppTotals(0, kT0 + 86400, std::nullopt, 64, totals));
    return totals;
  }

  static constexpr std::int64_t kT0 = 1798761600;
  std::deque<platform::AppCpuRead> reads;
  testsupport::TempDir dir;
  std::unique_ptr<history::Recorder> recorder =
      std::make_unique<history::Recorder>(dir / history::kHistoryFileName, history::Retention{});
};

std::int64_t EnergyOf(const std::vector<history::AppTotal>& rows, const std::string& desktopId,
                      const std::string& name = "") {
  for (const history::AppTotal& row : rows) {
    if (row.desktopId == desktopId && row.name == name) return row.energyUwh;
  }
  return -1;
}

// Before any quiet minute is known, the idle power is the least of any
// window: the first window is all idle, a later one above it shares the
// difference.
TEST_F(AppTrackTest, AMinutesEnergySplitAboveTheLeastPowerSeen) {
  const std::vector<platform::AppCpuUse> uses{{"firefox", {}, 3'000'000}, {"emacs", {}, 1'000'000}};
  reads = {Start(), Use(4'000'000, uses), Use(4'000'000, uses)};
  auto track = Track();
  track->TakeBatteries({Battery("Discharging", 6000)}, false, kT0, 0);
  EXPECT_EQ(reads.size(), 2u) << "the start of the discharge is read at once";
  Discharge(*track, 5000, 65000, 6000);
  track->Minute(kT0 + 60, 60000);
  EXPECT_FALSE(track->Leader());
  // From 12 W: the 6 W above the idle shared 3:1.
  track->TakeBatteries({Battery("Discharging", 12000)}, false, kT0 + 65, 65000);
  Discharge(*track, 70000, 125000, 12000);
  track->TakeBatteries({Battery("Discharging", 12000)}, false, kT0 + 125, 125000);
  track->Minute(kT0 + 125, 125000);
  EXPECT_TRUE(reads.empty());
  const std::vector<history::AppTotal> rows = Rows();
  // 6 W for 60 s, 100 mWh, all idle; then 9 W for 5 s and 12 W for 60 s:
  // 212.5 mWh, 108.3 of it idle (6 W for 65 s).
  EXPECT_EQ(EnergyOf(rows, kIdleId), 100'000 + 108'333);
  EXPECT_EQ(EnergyOf(rows, "", "firefox"), 78'125);
  EXPECT_EQ(EnergyOf(rows, "", "emacs"), 26'041);
  const std::optional<monitor::AppLeader> leader = track->Leader();
  ASSERT_TRUE(leader);
  EXPECT_EQ(leader->name, "firefox");
  EXPECT_NEAR(leader->percent, 78.125 / 312.5 * 100, 0.01);
}

TEST_F(AppTrackTest, TheIdleFromTheHistorysQuietMinutesAndTheLeader) {
  {
    history::Store store(dir / history::kHistoryFileName);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    std::vector<history::Record> quiet;
    for (int i = 0; i < 20; ++i)
      quiet.push_back(history::AppWindow{kT0 - 3600 + i * 60, kT0 - 3600, kT0 - 7200, {}, 4000 + i});
    ASSERT_EQ(store.Write(quiet), history::WriteOutcome::Written);
  }
  // The writer opens the file with the first record and hands the quiet
  // minutes over.
  recorder->Post(history::Event{kT0, history::events::kStart, "", std::nullopt});
  ASSERT_TRUE(recorder->Flush(5000));
  // Busy enough (4 % of four processors) not to be a quiet minute itself.
  reads = {Start(), Use(10'000'000, {{"firefox", {}, 7'500'000}, {"emacs", {}, 2'500'000}})};
  auto track = Track();
  Discharge(*track, 0, 65000, 12000);
  track->Minute(kT0 + 60, 60000);
  const std::vector<history::AppTotal> rows = Rows();
  // 4001 mW idle (the tenth percentile of 4000..4019) of 12 W.
  const std::int64_t idle = EnergyOf(rows, kIdleId);
  EXPECT_NEAR(idle, 4001 * 60 / 3.6, 2);
  EXPECT_NEAR(EnergyOf(rows, "", "firefox"), (200'000 - idle) * 3 / 4, 2);
  EXPECT_NEAR(EnergyOf(rows, "", "emacs"), (200'000 - idle) / 4, 2);
  EXPECT_LE(EnergyOf(rows, kOtherId), 2);
  const std::optional<monitor::AppLeader> leader = track->Leader();
  ASSERT_TRUE(leader);
  EXPECT_EQ(leader->name, "firefox");
  EXPECT_NEAR(leader->percent, 50.0, 0.1);
  const std::optional<monitor::EstimateRow> row = monitor::LeaderRow(leader);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->caption, QString::fromUtf8("最大の消費"));
  EXPECT_EQ(row->values[0], "firefox");
  EXPECT_EQ(row->values[1], "50");
  EXPECT_EQ(row->units[1], "%");

  // Mains back: the last part closes as a window of its own; nothing is
  // read on mains, and the leader is of a discharge under way only.
  reads = {Use(1'000'000, {{"emacs", {}, 1'000'000}})};
  Discharge(*track, 65000, 80000, 12000);
  track->TakeBatteries({Battery("Charging", 20000)}, true, kT0 + 80, 80000);
  EXPECT_TRUE(reads.empty());
  EXPECT_FALSE(track->Leader());
  reads = {Use(1, {})};
  track->Minute(kT0 + 120, 120000);
  EXPECT_EQ(reads.size(), 1u);
  EXPECT_FALSE(monitor::LeaderRow(std::nullopt));
}

// A gap between two readings (a sleep) adds nothing; a window shorter than
// the shortest, or whose read would cost more than two calls a second,
// waits; a failed read hands its energy on to the next window.
TEST_F(AppTrackTest, GapsShortWindowsCostlyReadsAndFailures) {
  reads = {Start()};
  auto track = Track();
  track->TakeBatteries({Battery("Discharging", 3600)}, false, kT0, 0);
  track->TakeBatteries({Battery("Discharging", 3600)}, false, kT0 + 5, 5000);
  track->Minute(kT0 + 5, 5000);  // too short
  // Asleep for an hour of the monotonic clock's... a stalled tick of 20 s.
  track->TakeBatteries({Battery("Discharging", 3600)}, false, kT0 + 25, 25000);
  Discharge(*track, 30000, 65000, 3600);
  reads = {{false, false, 0, {}, 300, 300}};
  track->Minute(kT0 + 65, 65000);
  EXPECT_TRUE(reads.empty());
  // A failed read tells nothing of the next: the one after the start's
  // (900 calls, of which 3 the next) is due.
  reads = {Use(1000, {{"a", {}, 1000}}, 10)};
  Discharge(*track, 65000, 125000, 3600);
  track->Minute(kT0 + 125, 125000);
  EXPECT_TRUE(reads.empty());
  const std::vector<history::AppTotal> rows = Rows();
  std::int64_t total = 0;
  for (const history::AppTotal& row : rows) total += row.energyUwh;
  // 3.6 W over 5 + 35 + 60 s of readings 5 s apart (the 20 s gap left out): 100 mWh.
  EXPECT_NEAR(total, 100'000, 1);
  EXPECT_EQ(rows.size(), 3u);

  // A read after which the next will cost 300 calls: that one waits until
  // 150 s after it. (So it does after a read that made 300 itself, the
  // next forecast to make fewer: new processes were opened.)
  reads = {Use(1000, {{"a", {}, 1000}}, 300)};
  Discharge(*track, 125000, 190000, 3600);
  track->Minute(kT0 + 190, 190000);
  EXPECT_TRUE(reads.empty());
  reads = {Use(1000, {{"a", {}, 1000}})};
  Discharge(*track, 190000, 250000, 3600);
  track->Minute(kT0 + 250, 250000);  // 60 s after it
  EXPECT_EQ(reads.size(), 1u);
  Discharge(*track, 250000, 345000, 3600);
  track->Minute(kT0 + 345, 345000);  // 155 s after it
  EXPECT_TRUE(reads.empty());

  reads = {{true, false, 1000, {{"a", {}, 1000}}, 300, 10}, Use(1000, {})};
  Discharge(*track, 345000, 410000, 3600);
  track->Minute(kT0 + 410, 410000);
  Discharge(*track, 410000, 470000, 3600);
  track->Minute(kT0 + 470, 470000);  // 60 s after a read of 300 calls
  EXPECT_EQ(reads.size(), 1u);
}

// ---- on the rig ---------------------------------------------------------

std::optional<std::string> Cgroup2Mount() {
  std::ifstream in("/proc/self/mountinfo");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::appcpu::Cgroup2Mount(text);
}

// Cgroup folders the test made, removed deepest first once their
// processes ended, whatever the test's outcome.
class CgroupFolders {
 public:
  ~CgroupFolders() {
    for (pid_t pid : m_pids) {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder) {
      // A cgroup whose last process just ended may be busy for a moment.
      for (int attempt = 0; attempt < 100 && ::rmdir(folder->c_str()) != 0 && errno == EBUSY; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool Make(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    m_folders.push_back(folder);
    return true;
  }
  void Own(pid_t pid) { m_pids.push_back(pid); }

 private:
  std::vector<std::filesystem::path> m_folders;
  std::vector<pid_t> m_pids;
};

pid_t SpawnLoop(const std::filesystem::path& scope, double duty, double seconds) {
  const std::string procs = (scope / "cgroup.procs").string();
  const std::string dutyText = std::to_string(duty), secondsText = std::to_string(seconds);
  const char* argv[] = {LUMIVEX_DUTY_LOOP, procs.c_str(), dutyText.c_str(), secondsText.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, LUMIVEX_DUTY_LOOP, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The fixture battery as the gadget reads it.
platform::BatteryDetails ReadBattery(const batterytest::SupplyTree& tree) {
  const std::string path = tree.PathOf("BAT0");
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::optional<platform::BatteryDetails> details;
  if (fd >= 0) details = platform::DetailsOf(platform::SupplyFiles(fd), path);
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(details);
  return details.value_or(platform::BatteryDetails{});
}

TEST(AppEnergyOnTheRig, ThreeBusyScopesShareTheActivePartByTheirDuty) {
  const std::optional<std::string> mount = Cgroup2Mount();
  if (::geteuid() != 0 || !mount) GTEST_SKIP() << "needs root and a cgroup v2 tree";
  testsupport::Application();
  CgroupFolders folders;
  const std::filesystem::path base = std::filesystem::path(*mount) / ("lumivex-test-" + std::to_string(::getpid()));
  std::filesystem::path slice = base;
  ASSERT_TRUE(folders.Make(base)) << base << ": " << std::strerror(errno);
  for (const char* part : {"user.slice", "user-0.slice", "user@0.service", "app.slice"}) {
    slice /= part;
    ASSERT_TRUE(folders.Make(slice));
  }
  // Named as desktops name them; the desktop entries give two of them names.
  testsupport::TempDir applications;
  testsupport::WriteFile(applications / "busy10.desktop", "[Desktop Entry]\nName=Busy <10>\nName[ja]=ビジー10\n");
  testsupport::WriteFile(applications / "busy30.desktop", "[Desktop Entry]\nType=Application\nName=Busy & 30\n");
  constexpr double kDuties[] = {0.1, 0.3, 0.6};
  const char* kScopes[] = {"app-gnome-busy10-101.scope", "app-gnome-busy30-102.scope", "app-gnome-busy60-103.scope"};
  const char* kNames[] = {"ビジー10", "Busy & 30", "busy60"};
  // Longer than the test's windows: the loops are ended once they are read.
  constexpr double kRunSeconds = 9.0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(folders.Make(slice / kScopes[i]));
    const pid_t pid = SpawnLoop(slice / kScopes[i], kDuties[i], kRunSeconds);
    ASSERT_GT(pid, 0);
    folders.Own(pid);
  }

  // The idle power the history has learnt: 4 W.
  testsupport::TempDir state;
  const std::filesystem::path file = state / history::kHistoryFileName;
  {
    history::Store store(file);
    ASSERT_EQ(store.Open(platform::Now()), history::OpenOutcome::Ready);
    std::vector<history::Record> quiet;
    for (int i = 0; i < 30; ++i) quiet.push_back(history::AppWindow{platform::Now() - 7200 + i * 60, 0, 0, {}, 4000});
    ASSERT_EQ(store.Write(quiet), history::WriteOutcome::Written);
  }
  history::Recorder recorder(file, history::Retention{});
  recorder.Post(history::Event{platform::Now(), history::events::kStart, "", std::nullopt});
  ASSERT_TRUE(recorder.Flush(5000));

  monitor::AppTrackOptions options;
  // "A minute" is a second here, and so may be a read of a few calls.
  options.shortestWindowMs = 500;
  options.mostReadCallsPerSecond = 1000;
  options.processors = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  options.inBackground = true;
  monitor::AppTrack track(platform::OpenUnitCpuSource(slice.string(), (base / "cpu.stat").string(), "/proc"),
                          std::make_unique<platform::DesktopNames>(
                              std::vector<std::string>{applications.Path().string()}, std::vector<std::string>{"ja"}),
                          options);
  track.SetRecorder(&recorder);

  // A battery giving 10 W, its energy falling as time passes.
  constexpr std::uint64_t kPowerUw = 10'000'000;
  constexpr std::uint64_t kStartEnergyUwh = 40'000'000;
  batterytest::SupplyTree batteries;
  batteries.Add("BAT0", batterytest::With(batterytest::EnergyBattery(), {{"power_now", std::to_string(kPowerUw)}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loops in their scopes
  const std::int64_t startMs = SteadyMs();
  const auto read = [&](std::int64_t ms) {
    const auto fallen = static_cast<std::uint64_t>(static_cast<double>(kPowerUw) * (ms - startMs) / 3.6e6);
    batteries.Set("BAT0", "energy_now", std::to_string(kStartEnergyUwh - fallen));
    platform::BatteryDetails battery = ReadBattery(batteries);
    return battery;
  };
  track.TakeBatteries({read(startMs)}, false, platform::Now(), startMs);
  ASSERT_TRUE(testsupport::RunEventsUntil([&] { return track.WindowsDone() == 1; }));
  constexpr int kWindows = 4;
  std::int64_t lastMs = startMs;
  for (int window = 1; window <= kWindows; ++window) {
    while (SteadyMs() < startMs + window * 1000) {
      testsupport::RunEventsFor(100);
      lastMs = SteadyMs();
      track.TakeBatteries({read(lastMs)}, false, platform::Now(), lastMs);
    }
    track.Minute(platform::Now(), lastMs);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return !track.Reading(); }));
  }
  EXPECT_EQ(track.WindowsDone(), 1u + kWindows) << "a window each second";
  const platform::BatteryDetails end = read(lastMs);
  const double measuredMwh = static_cast<double>(kStartEnergyUwh - *end.energyNowUwh) / 1000.0;
  ASSERT_TRUE(recorder.Flush(5000));
  ASSERT_LT(SteadyMs() - startMs, static_cast<std::int64_t>(kRunSeconds * 1000)) << "the loops ended first";

  history::HistoryReader reader;
  ASSERT_EQ(reader.Open(file), history::ReadOutcome::Read);
  report::AppFigures figures;
  ASSERT_TRUE(report::ReadAppFigures(reader, platform::Now(), figures));
  const report::AppPeriod& discharge = figures.lastDischarge;
  double appsMwh = 0, shares = 0;
  std::map<std::string, const report::AppLine*> byName;
  for (const report::AppLine& line : discharge.lines) {
    byName[line.desktopId == kIdleId || line.desktopId == kOtherId ? line.desktopId : line.name] = &line;
    shares += line.sharePercent;
    if (line.desktopId != kIdleId && line.desktopId != kOtherId) appsMwh += line.energyMwh;
  }
  std::string seen;
  for (const report::AppLine& line : discharge.lines)
    seen += (line.name.empty() ? line.desktopId : line.name) + " " + std::to_string(line.energyMwh) + " mWh, " +
            std::to_string(line.cpuSeconds) + " s; ";
  SCOPED_TRACE(seen);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(byName.contains(kNames[i])) << kNames[i];
    const report::AppLine& line = *byName[kNames[i]];
    // Each loop's part of the applications' energy, against its duty's part.
    EXPECT_NEAR(line.energyMwh / appsMwh * 100.0, kDuties[i] * 100.0, 3.0) << kNames[i];
    std::printf("%s: %.1f %% of the applications' energy (duty %.0f %%), %.1f %% of all, %.2f s of CPU\n", kNames[i],
                line.energyMwh / appsMwh * 100.0, kDuties[i] * 100, line.sharePercent, line.cpuSeconds);
  }
  EXPECT_EQ(byName["busy60"]->desktopId, "");
  EXPECT_EQ(byName["Busy & 30"]->desktopId, "busy30.desktop");
  // The idle holds the rest: 4 of 10 W.
  ASSERT_TRUE(byName.contains(kIdleId));
  EXPECT_NEAR(byName[kIdleId]->sharePercent, 40.0, 2.0);
  EXPECT_NEAR(shares, 100.0, 0.01);
  // What the lines add up to is what the battery gave, within 2 %.
  EXPECT_NEAR(discharge.energyMwh, measuredMwh, measuredMwh * 0.02);
  std::printf("idle %.1f %%, rest %.1f %%; %.2f mWh in all against %.2f mWh the battery gave\n",
              byName[kIdleId]->sharePercent, byName.contains(kOtherId) ? byName[kOtherId]->sharePercent : 0.0,
              discharge.energyMwh, measuredMwh);
}

}  // namespace
