// When a sample is due, who changed the profile, which batteries came and
// went, and the history's settings.

#include "history/HistoryDecisions.h"
#include "history/HistorySettings.h"
#include "platform/Process.h"
#include "settings/SettingsFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryDecisionsTest, ASampleEveryMinuteAndAtEveryChange) {
  struct Case {
    std::optional<std::int64_t> last;
    std::int64_t now;
    bool changed;
    bool due;
  };
  const Case cases[] = {
      {std::nullopt, 100, false, true}, {100, 159, false, false}, {100, 160, false, true},
      {100, 101, true, true},           {100, 40, false, true},  // the clock was set back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(history::SampleDue(c.last, c.now, c.changed), c.due);
  }
}

TEST(HistoryDecisionsTest, WhoChangedTheProfile) {
  const history::ProfileRequest rule{"power-saver", history::changers::kRule, 1000};
  struct Case {
    std::optional<history::ProfileRequest> request;
    const char* profile;
    std::int64_t now;
    const char* by;
  };
  const Case cases[] = {
      {rule, "power-saver", 1001, "rule"},
      {rule, "power-saver", 1010, "rule"},
      {rule, "power-saver", 1011, "outside"},  // too long after
      {rule, "performance", 1001, "outside"},  // not what was asked
      {std::nullopt, "balanced", 1001, "outside"},
      {history::ProfileRequest{"balanced", history::changers::kButton, 1000}, "balanced", 1002, "button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(history::ProfileChanger(c.request, c.profile, c.now), c.by);
  }
}

TEST(HistoryDecisionsTest, BatteriesThatCameAndWent) {
  const history::BatterySeen a{"BAT0", {"A", "1", 50000}}, b{"BAT1", {"B", "2", 20000}};
  // The same slot with another battery in it is one gone and one come.
  const history::BatterySeen swapped{"BAT1", {"C", "3", 20000}};
  const auto events = history::BatteryEvents({a, b}, {a, swapped}, 77);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, history::events::kBatteryRemoved);
  EXPECT_EQ(events[0].battery, b.identity);
  EXPECT_EQ(events[1].kind, history::events::kBatteryAdded);
  EXPECT_EQ(events[1].detail, "BAT1");
  EXPECT_EQ(events[1].time, 77);
  EXPECT_TRUE(history::BatteryEvents({a, b}, {a, b}, 77).empty());
}

TEST(HistorySettingsTest, ItsOwnSectionWithSaneDays) {
  struct Case {
    const char* ini;
    bool recording;
    int minuteDays, hourDays;
  };
  const Case cases[] = {
      {"", true, 31, 365},
      {"[HISTORY]\nRecording=0\nMinuteDays=7\nHourDays=90\n", false, 7, 90},
      {"[HISTORY]\nMinuteDays=0\nHourDays=-5\n", true, 31, 365},
      {"[HISTORY]\nMinuteDays=400\n", true, 400, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "lumivex.ini", c.ini);
    platform::FixedProcess process((dir / "lumivex").string());
    platform::ScopedService<platform::Process> installed(process);
    const SettingsFile file;
    const history::HistorySettings settings = history::LoadHistorySettings(file);
    EXPECT_EQ(settings.Recording, c.recording);
    EXPECT_EQ(settings.Keep.minuteDays, c.minuteDays);
    EXPECT_EQ(settings.Keep.hourDays, c.hourDays);
  }
}

}  // namespace

namespace {

TEST(HistorySettingsTest, SavedAsTheyAreReadBack) {
  testsupport::TempDir dir;
  platform::FixedProcess process((dir / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  const SettingsFile file;
  const history::HistorySettings written{false, {7, 90}};
  history::SaveHistorySettings(file, written);
  EXPECT_EQ(testsupport::ReadFile(dir / "lumivex.ini"), "[HISTORY]\nRecording=0\nMinuteDays=7\nHourDays=90\n");
  EXPECT_EQ(history::LoadHistorySettings(file), written);
}

}  // namespace
