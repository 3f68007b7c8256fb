// The energy per application: a window's energy split into the idle, the
// applications by their processor time and the rest, always adding up;
// the idle power learnt from the quiet windows; the hourly rows in the
// file, summed minute by minute, thinned out with the hourly samples, and
// an older file brought up to date.

#include "history/AppEnergy.h"
#include "history/HistoryReport.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <numeric>

namespace {

using history::AppShare;
using history::AppUse;
using history::WindowUse;
namespace apps = history::apps;

constexpr std::int64_t kMinuteMs = 60000;

std::int64_t Sum(const std::vector<AppShare>& lines, std::int64_t AppShare::*field) {
  return std::accumulate(lines.begin(), lines.end(), std::int64_t{0},
                         [field](std::int64_t sum, const AppShare& line) { return sum + line.*field; });
}

const AppShare* Line(const std::vector<AppShare>& lines, const std::string& desktopId, const std::string& name = "") {
  for (const AppShare& line : lines) {
    if (line.desktopId == desktopId && line.name == name) return &line;
  }
  return nullptr;
}

TEST(SplitWindow, IdleThenApplicationsByTheirTimeThenTheRest) {
  struct Case {
    const char* name;
    WindowUse use;
    double idleMw;
    std::int64_t idleUwh, firefoxUwh, emacsUwh, restUwh;
  };
  // 10 W for a minute: 166 667 µWh; 4 W of it idle: 66 667.
  const std::vector<AppUse> two{{"firefox.desktop", "Firefox", 3'000'000}, {"", "emacs", 1'000'000}};
  const Case cases[] = {
      {"the applications use all of the time", {kMinuteMs, 166'667, 4'000'000, two}, 4000, 66'667, 75'000, 25'000, 0},
      {"half of the time is the machine's", {kMinuteMs, 166'667, 8'000'000, two}, 4000, 66'667, 37'500, 12'500, 50'000},
      {"the idle takes all there is", {kMinuteMs, 50'000, 8'000'000, two}, 4000, 50'000, 0, 0, 0},
      {"no idle known yet", {kMinuteMs, 166'667, 4'000'000, two}, 0, 0, 125'000, 41'666, 1},
      {"nothing ran", {kMinuteMs, 166'667, 0, {}}, 4000, 66'667, -1, -1, 100'000},
      // The applications' times came out larger than the machine's (read
      // a moment apart): shared by theirs.
      {"more than the machine's", {kMinuteMs, 166'667, 2'000'000, two}, 4000, 66'667, 75'000, 25'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<AppShare> lines = history::SplitWindow(c.use, c.idleMw);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().desktopId, apps::kIdleId);
    EXPECT_EQ(lines.back().desktopId, apps::kOtherId);
    EXPECT_EQ(lines.front().energyUwh, c.idleUwh);
    EXPECT_EQ(lines.back().energyUwh, c.restUwh);
    const AppShare* firefox = Line(lines, "firefox.desktop", "Firefox");
    const AppShare* emacs = Line(lines, "", "emacs");
    if (c.firefoxUwh < 0) {
      EXPECT_FALSE(firefox);
      EXPECT_FALSE(emacs);
    } else {
      ASSERT_TRUE(firefox && emacs);
      EXPECT_EQ(firefox->energyUwh, c.firefoxUwh);
      EXPECT_EQ(emacs->energyUwh, c.emacsUwh);
      EXPECT_EQ(firefox->cpuMs, 3000);
      EXPECT_EQ(firefox->seconds, 60);
    }
    // Whatever the case, the lines add up to the window.
    EXPECT_EQ(Sum(lines, &AppShare::energyUwh), std::llround(c.use.energyUwh));
    std::uint64_t appsUsec = 0;
    for (const AppUse& app : c.use.apps) appsUsec += app.cpuUsec;
    EXPECT_EQ(Sum(lines, &AppShare::cpuMs), static_cast<std::int64_t>(std::max(appsUsec, c.use.machineUsec) / 1000));
    for (const AppShare& line : lines) EXPECT_GE(line.energyUwh, 0) << line.desktopId << line.name;
  }
}

TEST(SplitWindow, TheLargestApplicationFirstAndNoneThatDidNotRun) {
  const WindowUse use{kMinuteMs, 100'000, 10'000'000, {{"", "a", 1'000'000}, {"", "idle", 0}, {"", "b", 6'000'000}}};
  const std::vector<AppShare> lines = history::SplitWindow(use, 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].name, "b");
  EXPECT_EQ(lines[2].name, "a");
  // A process named like a line is an application all the same.
  EXPECT_FALSE(Line(lines, "", "idle"));
}

TEST(IdlePower, ALowPercentileOfTheQuietWindowsOnceThereAreEnough) {
  history::IdlePower idle;
  EXPECT_FALSE(idle.Mw());
  idle.See(9000);
  idle.See(7000);
  idle.See(8000);
  EXPECT_EQ(idle.Mw(), 7000);  // the least window before enough quiet ones
  for (int i = 0; i < 9; ++i) idle.LearnQuiet(5000 + i * 100);
  EXPECT_EQ(idle.Mw(), 7000);
  idle.LearnQuiet(3000);  // the tenth
  EXPECT_EQ(idle.Mw(), 3000);
  for (int i = 0; i < 90; ++i) idle.LearnQuiet(4000 + i);
  // 100 quiet windows: the tenth lowest of them.
  EXPECT_EQ(idle.Mw(), 4008);
  // The history's are older than what was learnt since: they never push
  // those out, and never make more than the most kept.
  history::IdlePower learnt;
  for (int i = 0; i < 200; ++i) learnt.LearnQuiet(1000);
  learnt.LearnFromHistory(std::vector<std::int64_t>(2000, 6000));
  EXPECT_EQ(learnt.QuietCount(), history::kMostQuietWindows);
  EXPECT_EQ(learnt.Mw(), 1000);
  for (std::size_t i = 0; i < history::kMostQuietWindows - 200; ++i) learnt.LearnQuiet(7000);
  EXPECT_EQ(learnt.Mw(), 1000);  // the history's went first, as the oldest
  for (int i = 0; i < 200; ++i) learnt.LearnQuiet(7000);
  EXPECT_EQ(learnt.Mw(), 7000);
}

TEST(IdlePower, AQuietWindowIsOneOfProcessorsNearlyIdle) {
  EXPECT_TRUE(history::IsQuiet(1'000'000, 60, 4));   // 0.4 % of four processors
  EXPECT_FALSE(history::IsQuiet(8'000'000, 60, 4));  // 3.3 %
  EXPECT_FALSE(history::IsQuiet(0, 0, 4));
  EXPECT_FALSE(history::IsQuiet(0, 60, 0));
}

constexpr std::int64_t kT0 = 1798761600;  // a whole hour
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

history::AppWindow Window(std::int64_t time, std::int64_t discharge, std::vector<AppShare> shares,
                          std::optional<std::int64_t> quiet = std::nullopt) {
  return {time, time - time % kHour, discharge, std::move(shares), quiet};
}

class AppEnergyStore : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready); }
  std::vector<history::AppTotal> Totals(std::int64_t from, std::int64_t to,
                                        std::optional<std::int64_t> discharge = std::nullopt, std::size_t most = 64) {
    history::HistoryReader reader;
    EXPECT_EQ(reader.Open(path), history::ReadOutcome::Read);
    std::vector<history::AppTotal> totals;
    EXPECT_TRUE(reader.AppTotals(from, to, discharge, most, totals));
    return totals;
  }

  testsupport::TempDir dir;
  std::filesystem::path path = dir / history::kHistoryFileName;
  history::Store store{path};
};

TEST_F(AppEnergyStore, EachMinuteAddsToItsHoursRows) {
  const std::vector<AppShare> minute{{apps::kIdleId, "", 60, 0, 1000},
                                     {"firefox.desktop", "Firefox", 60, 500, 3000},
                                     {"", "emacs", 60, 100, 200},
                                     {apps::kOtherId, "", 60, 50, 10}};
  for (int m = 0; m < 3; ++m)
    ASSERT_EQ(store.Write({Window(kT0 + 60 * (m + 1), kT0, minute)}), history::WriteOutcome::Written);
  // The next hour, and the language changed: the same application by its entry.
  ASSERT_EQ(store.Write({Window(kT0 + kHour + 60, kT0, {{"firefox.desktop", "ファイアフォックス", 60, 500, 3000}})}),
            history::WriteOutcome::Written);
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
    EXPECT_EQ(db.QueryInt(("SELECT COUNT(*) FROM app_energy WHERE hour = " + std::to_string(kT0)).c_str()), 4);
  }
  const std::vector<history::AppTotal> totals = Totals(kT0, kT0 + 2 * kHour);
  ASSERT_EQ(totals.size(), 4u);
  EXPECT_EQ(totals[0].desktopId, "firefox.desktop");
  EXPECT_EQ(totals[0].name, "ファイアフォックス");  // the newest row's
  EXPECT_EQ(totals[0].energyUwh, 12000);
  EXPECT_EQ(totals[0].seconds, 240);
  EXPECT_EQ(totals[0].cpuMs, 2000);
  EXPECT_EQ(totals.back().desktopId, apps::kOtherId);
  // The first hour alone.
  EXPECT_EQ(Totals(kT0, kT0 + kHour)[0].energyUwh, 9000);
}

TEST_F(AppEnergyStore, ADischargeAloneAndTheManyLeftToTheRest) {
  ASSERT_EQ(store.Write({Window(kT0 + 60, kT0, {{"", "a", 60, 10, 100}, {"", "b", 60, 10, 300}}),
                         Window(kT0 + 1800, kT0 + 1700, {{"", "a", 60, 10, 50}, {"", "c", 60, 40, 400}}),
                         Window(kT0 + 1860, kT0 + 1700, {{apps::kOtherId, "", 60, 5, 7}})}),
            history::WriteOutcome::Written);
  history::HistoryReader reader;
  ASSERT_EQ(reader.Open(path), history::ReadOutcome::Read);
  std::optional<std::int64_t> newest;
  ASSERT_TRUE(reader.NewestDischarge(kT0 + kDay, newest));
  EXPECT_EQ(newest, kT0 + 1700);
  ASSERT_TRUE(reader.NewestDischarge(kT0, newest));
  EXPECT_FALSE(newest);

  const std::vector<history::AppTotal> discharge = Totals(kT0, kT0 + kHour, kT0 + 1700);
  ASSERT_EQ(discharge.size(), 3u);
  EXPECT_EQ(discharge[0].name, "c");
  EXPECT_EQ(discharge[1].name, "a");
  EXPECT_EQ(discharge[1].energyUwh, 50);
  // Past the most shown, the applications' sums go to the rest.
  const std::vector<history::AppTotal> one = Totals(kT0, kT0 + kHour, std::nullopt, 1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].name, "c");
  EXPECT_EQ(one[1].desktopId, apps::kOtherId);
  EXPECT_EQ(one[1].energyUwh, 7 + 300 + 150);
  EXPECT_EQ(one[1].cpuMs, 5 + 10 + 20);
}

TEST_F(AppEnergyStore, RowsGoWithTheHourlySamplesQuietMinutesWithTheMinuteOnes) {
  const history::Retention retention;
  const std::int64_t now = kT0 + (retention.hourDays + 1) * kDay;
  const std::int64_t old = kT0, month = now - (retention.minuteDays + 1) * kDay, recent = now - kDay;
  for (const std::int64_t t : {old, month, recent})
    ASSERT_EQ(store.Write({Window(t, t, {{"", "a", 60, 1, 1}}, 4000)}), history::WriteOutcome::Written);
  EXPECT_EQ(store.QuietPowers(10).size(), 3u);
  ASSERT_EQ(store.Prune(now, retention), history::WriteOutcome::Written);
  EXPECT_EQ(store.QuietPowers(10).size(), 1u);
  history::sqlite::Database db;
  ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
  EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM app_energy"), 2);
  EXPECT_EQ(db.QueryInt("SELECT MIN(hour) FROM app_energy"), month - month % kHour);
}

// A gadget of the release before may still hold the file: its report reads
// no applications, and this release brings it up to date.
TEST_F(AppEnergyStore, AFileOfTheLayoutBeforeIsReadAndBroughtUpToDate) {
  ASSERT_EQ(store.Write({history::Event{kT0, history::events::kStart, "", std::nullopt}}),
            history::WriteOutcome::Written);
  store.Close();
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    ASSERT_EQ(db.Exec("DROP TABLE app_energy; DROP TABLE quiet_minute; PRAGMA user_version=4;"), SQLITE_OK);
  }
  EXPECT_TRUE(Totals(0, kT0 + kDay).empty());
  {
    history::HistoryReader reader;
    ASSERT_EQ(reader.Open(path), history::ReadOutcome::Read);
    std::optional<std::int64_t> newest = 1;
    ASSERT_TRUE(reader.NewestDischarge(kT0 + kDay, newest));
    EXPECT_FALSE(newest);
  }
  ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
  EXPECT_TRUE(store.MovedAside().empty());
  ASSERT_EQ(store.Write({Window(kT0 + 60, kT0, {{"", "a", 60, 1, 1}})}), history::WriteOutcome::Written);
  EXPECT_EQ(Totals(0, kT0 + kDay).size(), 1u);
  store.Close();
  history::sqlite::Database db;
  ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
  EXPECT_EQ(db.QueryInt("PRAGMA user_version"), history::kSchemaVersion);
  EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM event"), 1);
}

// The rows' table changed by someone else is not ours: the file goes aside.
TEST_F(AppEnergyStore, AChangedTableOfTheApplicationsIsForeign) {
  store.Close();
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    ASSERT_EQ(db.Exec("DROP TABLE app_energy; CREATE TABLE app_energy(hour, name, sql_of_mine);"), SQLITE_OK);
  }
  history::HistoryReader reader;
  EXPECT_EQ(reader.Open(path), history::ReadOutcome::Foreign);
  ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
  EXPECT_FALSE(store.MovedAside().empty());
}

}  // namespace
