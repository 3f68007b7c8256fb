// A night's sleep as the real gadget lives it: logind (dbusmock) tells of
// the sleep and of the wake, the wall clock jumps 6 h between the two
// (libfaketime, which leaves the monotonic clock alone, as a suspend does),
// and the battery, a fixture tree bound over the real power_supply class in
// a mount namespace of the gadget's own, has lost 1 Wh. The battery report
// then shows that one sleep.

#include "app/fixtures/ProgramRun.h"
#include "battery/fixtures/SupplyTree.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/BrowserShot.h"
#include "support/DbusRig.h"
#include "support/JsonKeys.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char kFaketime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
constexpr char kSupplies[] = "/sys/class/power_supply";
constexpr std::int64_t kSixHours = 6 * 3600;

// Exit status of a gadget's child that found no mount namespace to be had.
constexpr int kNoNamespace = 125;

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A mount namespace of its own: as root directly; as anyone else inside a
// user namespace that maps the user to itself, so that the gadget keeps its
// own uid (the bus checks it) and loses the namespace's powers at exec.
bool OwnMountNamespace() {
  if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
  const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", uid + " " + uid + " 1") &&
         WriteProcFile("/proc/self/gid_map", gid + " " + gid + " 1");
}

// The gadget with the fixture supplies in place of the machine's, in a mount
// namespace of its own, its wall clock offset by what the file says.
pid_t StartInOwnSupplies(const std::filesystem::path& dir, const std::filesystem::path& supplies,
                         const std::filesystem::path& offset) {
  std::filesystem::copy_file(LUMIVEX_BINARY, dir / "lumivex");
  const std::string preload =
      std::string(LUMIVEX_ASAN_RUNTIME).empty() ? kFaketime : std::string(LUMIVEX_ASAN_RUNTIME) + " " + kFaketime;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (!OwnMountNamespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(supplies.c_str(), kSupplies, nullptr, MS_BIND, nullptr) != 0)
    ::_exit(kNoNamespace);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  ::setenv("FAKETIME_TIMESTAMP_FILE", offset.c_str(), 1);
  ::setenv("FAKETIME_NO_CACHE", "1", 1);
  ::setenv("DONT_FAKE_MONOTONIC", "1", 1);
  const std::string err = (dir / "stderr").string();
  ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
  const std::string exe = (dir / "lumivex").string();
  ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

std::int64_t StoredSamples(const std::filesystem::path& db) {
  history::sqlite::Database reader;
  if (reader.Open(db.string(), history::sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return 0;
  return reader.QueryInt("SELECT COUNT(*) FROM sample").value_or(0);
}

// The sleeps as the file holds them: (start, end or -1).
std::vector<std::pair<std::int64_t, std::int64_t>> StoredSleeps(const std::filesystem::path& db) {
  std::vector<std::pair<std::int64_t, std::int64_t>> sleeps;
  history::sqlite::Database reader;
  if (reader.Open(db.string(), history::sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return sleeps;
  history::sqlite::Statement select(reader, "SELECT start, COALESCE(end, -1) FROM sleep ORDER BY start");
  while (select.Ok() && select.Step() == SQLITE_ROW) sleeps.emplace_back(select.Int(0), select.Int(1));
  return sleeps;
}

using testsupport::Keys;

class SleepOnTheRig : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFaketime)) GTEST_SKIP() << "libfaketime is not installed";
    ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
    supplies.Add("BAT0", batterytest::With(batterytest::EnergyBattery(),
                                           {{"energy_now", "40000000"}, {"energy_full", "50000000"}}));
    supplies.Add("AC", batterytest::Mains(false));
    testsupport::WriteFile(offset, "+0\n");
  }
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::size_t Held() {
    const std::vector<std::string> inhibitors = rig.Inhibitors();
    return static_cast<std::size_t>(
        std::count(inhibitors.begin(), inhibitors.end(), "sleep Lumivex Records the battery before the sleep delay"));
  }
  // The gadget started, holding its delay.
  void Start() {
    pid = StartInOwnSupplies(dir.Path(), supplies.Root(), offset);
    ASSERT_GT(pid, 0);
    int early = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return Held() == 1 || ::waitpid(pid, &early, WNOHANG) == pid; }, 20s))
        << "the delay is taken at start\n"
        << testsupport::ReadFile(dir / "stderr");
    if (Held() == 0) {
      pid = 0;
      if (WIFEXITED(early) && WEXITSTATUS(early) == kNoNamespace) GTEST_SKIP() << "no mount namespace to be had";
      FAIL() << "the gadget ended: " << early << "\n" << testsupport::ReadFile(dir / "stderr");
    }
  }
  // Started, with samples of the battery (a report needs them besides the
  // sleeps), then told of a sleep.
  void StartAndSleep() {
    Start();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::WaitFor([&] { return StoredSamples(Db()) > 0; }, 30s));
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Held() == 0; }, 5s)) << "let go of for the sleep";
    const auto asleep = StoredSleeps(Db());
    ASSERT_EQ(asleep.size(), 1u) << "the start is in the file before logind may go on";
    EXPECT_EQ(asleep[0].second, -1);
  }
  std::filesystem::path Db() const { return dir / history::kHistoryFileName; }
  QJsonArray ReportedSleeps() {
    const apptest::Outcome json = apptest::RunToEnd(dir / "lumivex", dir.Path(), {"--battery-report", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.out;
    return root["sleeps"].toArray();
  }
  // Stops the gadget as the desktop does at logout.
  int Stop() {
    ::kill(pid, SIGTERM);
    int status = -1;
    testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s);
    pid = 0;
    return status;
  }

  testsupport::DbusRig rig;  // first: it points the process at the private buses
  testsupport::TempDir dir;
  batterytest::SupplyTree supplies;
  std::filesystem::path offset = dir / "clock-offset";
  pid_t pid = 0;
};

// The wake told by logind, or missed and seen in the wall clock running
// ahead of the monotonic one: libfaketime must have left that one alone.
class SleepOnTheRigWoken : public SleepOnTheRig, public testing::WithParamInterface<bool> {};

TEST_P(SleepOnTheRigWoken, ASixHourSleepLosingOneWattHourIsInTheReport) {
  const bool wakeTold = GetParam();
  StartAndSleep();
  if (IsSkipped() || HasFatalFailure()) return;

  // The night: 1 Wh gone, the wall clock 6 h on.
  supplies.Set("BAT0", "energy_now", "39000000");
  testsupport::WriteFile(offset, "+6h\n");
  if (wakeTold) {
    ASSERT_TRUE(rig.EmitPrepareForSleep(false));
  }
  ASSERT_TRUE(testsupport::WaitFor([&] { return Held() == 1; }, 5s)) << "taken again after the wake";
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        const auto sleeps = StoredSleeps(Db());
        return sleeps.size() == 1 && sleeps[0].second != -1;
      },
      20s))
      << "the first fresh reading after the wake ends the sleep";
  const int status = Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(dir / "stderr");
  EXPECT_EQ(testsupport::ReadFile(dir / "stderr").find("Sanitizer"), std::string::npos);

  const QJsonArray sleeps = ReportedSleeps();
  ASSERT_EQ(sleeps.size(), 1);
  const QJsonObject sleep = sleeps[0].toObject();
  EXPECT_EQ(Keys(sleep),
            (std::set<std::string>{"start", "end", "duration_s", "energy_before_mWh", "energy_after_mWh", "drain_mW",
                                   "drain_percent_per_hour", "on_mains", "requested_by_gadget"}));
  // Six hours and the few seconds the rig took between the two signals.
  EXPECT_GE(sleep["duration_s"].toInteger(), kSixHours);
  EXPECT_LE(sleep["duration_s"].toInteger(), kSixHours + 60);
  EXPECT_EQ(sleep["energy_before_mWh"].toInteger(), 40000);
  EXPECT_EQ(sleep["energy_after_mWh"].toInteger(), 39000);
  EXPECT_NEAR(sleep["drain_mW"].toDouble(), 167, 1);
  EXPECT_NEAR(sleep["drain_percent_per_hour"].toDouble(), 0.33, 0.01);
  EXPECT_FALSE(sleep["on_mains"].toBool());
  EXPECT_FALSE(sleep["requested_by_gadget"].toBool()) << "the sleep came from elsewhere";

  const std::filesystem::path html = dir / "report.html";
  const apptest::Outcome page = apptest::RunToEnd(dir / "lumivex", dir.Path(), {"--battery-report", html.string()});
  ASSERT_EQ(page.status, 0) << page.err;
  if (!testsupport::HasChromium()) GTEST_SKIP() << "chromium is not installed";
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QImage shot = testsupport::ChromiumScreenshot(html, dir / (dark ? "dark.png" : "light.png"), dark);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(testsupport::PixelsNear(shot, QColor(dark ? "#66d9e8" : "#0c8599")), 1000) << "the sleep's bar";
  }
}

// Killed in its sleep: the start stays, whole, and the sleep is reported with
// its end unknown, no figure made up.
TEST_F(SleepOnTheRig, KilledBetweenTheSignalsTheStartStaysAndTheEndIsUnknown) {
  StartAndSleep();
  if (IsSkipped() || HasFatalFailure()) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
  testsupport::WriteFile(offset, "+6h\n");
  ASSERT_TRUE(rig.EmitPrepareForSleep(false));
  {
    history::sqlite::Database reader;
    ASSERT_EQ(reader.Open(Db().string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
    history::sqlite::Statement check(reader, "PRAGMA integrity_check");
    ASSERT_EQ(check.Step(), SQLITE_ROW);
    EXPECT_EQ(check.Text(0), "ok");
  }
  const QJsonArray sleeps = ReportedSleeps();
  ASSERT_EQ(sleeps.size(), 1);
  const QJsonObject sleep = sleeps[0].toObject();
  EXPECT_EQ(sleep["energy_before_mWh"].toInteger(), 40000);
  for (const char* unknown : {"end", "duration_s", "energy_after_mWh", "drain_mW", "drain_percent_per_hour"})
    EXPECT_TRUE(sleep[unknown].isNull()) << unknown;
}

// The wall clock set 400 days ahead for a few seconds, and back: the
// samples the gadget writes meanwhile are dated a year on, and yet the
// history is not thinned out by that time. Three days of minute samples
// before it stay, every one.
TEST_F(SleepOnTheRig, AClockSetAheadForAMomentDeletesNoHistory) {
  constexpr std::int64_t kMinutes = 3 * 24 * 60;
  const std::int64_t now = std::time(nullptr);
  {
    history::Store store(Db());
    ASSERT_EQ(store.Open(now), history::OpenOutcome::Ready);
    std::vector<history::Record> records;
    for (std::int64_t m = 1; m <= kMinutes; ++m) {
      history::Sample s;
      s.battery = {"45N1001", "12345", 57020};
      s.time = now - 60 * m;
      s.energyMwh = 40000;
      s.status = "Discharging";
      records.push_back(s);
    }
    ASSERT_EQ(store.Write(records), history::WriteOutcome::Written);
  }
  const std::string before = "SELECT COUNT(*) FROM sample WHERE t < " + std::to_string(now);
  const std::string ahead = "SELECT COUNT(*) FROM sample WHERE t > " + std::to_string(now + 300 * 86400);
  const auto count = [&](const std::string& sql) {
    history::sqlite::Database reader;
    if (reader.Open(Db().string(), history::sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return std::int64_t{-1};
    return reader.QueryInt(sql.c_str()).value_or(-1);
  };
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(testsupport::WaitFor([&] { return StoredSamples(Db()) > kMinutes; }, 30s));
  testsupport::WriteFile(offset, "+400d\n");
  ASSERT_TRUE(testsupport::WaitFor([&] { return count(ahead) > 0; }, 10s)) << "a sample of the clock set ahead";
  testsupport::WriteFile(offset, "+0\n");
  std::this_thread::sleep_for(2s);
  const int status = Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(dir / "stderr");
  EXPECT_EQ(count(before), kMinutes);
}

INSTANTIATE_TEST_SUITE_P(Wake, SleepOnTheRigWoken, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& told) { return told.param ? "Told" : "Missed"; });

}  // namespace
