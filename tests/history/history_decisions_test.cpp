// When a sample is due, who changed the profile, which batteries came and
// went, and the history's settings.

#include "history/HistoryDecisions.h"
#include "history/HistorySettings.h"
#include "platform/Process.h"
#include "settings/SettingsFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The rows pin both sides of the limit: with the last sample at 100, a look at 159 is 59 s on and
// not due, one at 160 is 60 s on and due. A change makes 101 due at once. No last sample counts as
// due, and so does a time before the last one, since waiting for 160 after a set-back clock could
// leave a long gap.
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
  // The ages in the rows count from this request at 1000: a change seen at 1010 is 10 s old and
  // still credited to the rule, at 1011 it is not.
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
  // BAT0 is the same in both lists and gives no event. BAT1 keeps its slot but not its identity,
  // so it gives two, the removal ahead of the arrival, both found by comparing identities and not
  // slot names.
  const auto events = history::BatteryEvents({a, b}, {a, swapped}, 77);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, history::events::kBatteryRemoved);
  EXPECT_EQ(events[0].battery, b.identity);
  EXPECT_EQ(events[1].kind, history::events::kBatteryAdded);
  EXPECT_EQ(events[1].detail, "BAT1");
  EXPECT_EQ(events[1].time, 77);
  EXPECT_TRUE(history::BatteryEvents({a, b}, {a, b}, 77).empty());
}

// The time the history is thinned out by: the sample's own while its wall
// clock keeps pace with the monotonic one, never further than a day beyond
// the last pruning, and nothing at a look where the clock jumped.
TEST(HistoryDecisionsTest, PruningFollowsOnlyAWallClockThatKeptPace) {
  // Wall times are in seconds and monotonic ones in milliseconds, hence two constants for an hour.
  // kM starts well above zero so that a row can step back from it.
  constexpr std::int64_t kT = 1798761600, kDay = 86400, kHour = 3600, kM = 5'000'000;
  constexpr std::int64_t kHourMs = kHour * 1000;
  struct Case {
    const char* name;
    // In order: the time pruned to so far (or the newest sample at a first look), then the wall
    // and the monotonic reading of the last look. Without readings there is no pace to compare,
    // and the limit of a day is what holds.
    history::PruneClock clock;
    std::int64_t wall, monotonicMs;
    std::optional<std::int64_t> now;
  };
  // Pace is the wall clock's advance set against the monotonic one's. With an hour on the
  // monotonic clock, 3650 s on the wall still passes and 3720 s does not, so the tolerance lies
  // between 50 and 120 s. A sleep of 8 h shows as 9 h against 1 h and counts as a jump. A clock
  // kept 400 days ahead does keep pace, but the day's limit turns its time into kT + kDay.
  const Case cases[] = {
      {"first look, empty file", {std::nullopt, std::nullopt, std::nullopt}, kT, kM, kT},
      {"first look after the newest sample", {kT, std::nullopt, std::nullopt}, kT + 600, kM, kT + 600},
      {"first look 40 days on: a day at most", {kT, std::nullopt, std::nullopt}, kT + 40 * kDay, kM, kT + kDay},
      {"first look before the newest sample", {kT, std::nullopt, std::nullopt}, kT - kHour, kM, kT - kHour},
      {"not an hour since the last look", {kT, kT, kM}, kT + 1800, kM + kHourMs / 2, std::nullopt},
      {"an hour on both clocks", {kT, kT, kM}, kT + kHour, kM + kHourMs, kT + kHour},
      {"a step of time synchronisation", {kT, kT, kM}, kT + kHour + 50, kM + kHourMs, kT + kHour + 50},
      {"set 400 days ahead", {kT, kT, kM}, kT + 400 * kDay, kM + kHourMs, std::nullopt},
      {"set 2 minutes ahead", {kT, kT, kM}, kT + kHour + 120, kM + kHourMs, std::nullopt},
      {"set back from 400 days ahead", {kT, kT + 400 * kDay, kM}, kT + kHour, kM + kHourMs, std::nullopt},
      {"set back a day", {kT, kT, kM}, kT - kDay + kHour, kM + kHourMs, std::nullopt},
      {"after a sleep of 8 h", {kT, kT, kM}, kT + 9 * kHour, kM + kHourMs, std::nullopt},
      {"kept 400 days ahead: a day at most",
       {kT, kT + 400 * kDay, kM},
       kT + 400 * kDay + kHour,
       kM + kHourMs,
       kT + kDay},
      {"kept a day back: nothing more than before",
       {kT, kT - kDay, kM},
       kT - kDay + kHour,
       kM + kHourMs,
       kT - kDay + kHour},
      {"the monotonic clock went back", {kT, kT, kM}, kT + kHour, kM - 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const history::PruneStep step = history::NextPrune(c.clock, c.wall, c.monotonicMs);
    EXPECT_EQ(step.now, c.now);
    // What was pruned to is remembered; a look that prunes nothing keeps it.
    EXPECT_EQ(step.clock.prunedTo, c.now ? c.now : c.clock.prunedTo);
  }
}

// Looks one after another, an hour of the monotonic clock apart, each
// remembering what the one before left: the times pruned by.
TEST(HistoryDecisionsTest, AClockSetAheadPrunesNothingAndOneKeptAheadADayALook) {
  constexpr std::int64_t kT = 1798761600, kDay = 86400, kHour = 3600;
  struct Case {
    const char* name;
    std::vector<std::int64_t> walls;  // at each look
    std::vector<std::optional<std::int64_t>> pruned;
  };
  const Case cases[] = {
      {"right all along", {kT, kT + kHour, kT + 2 * kHour}, {kT, kT + kHour, kT + 2 * kHour}},
      {"400 days ahead for a moment",
       {kT, kT + 400 * kDay, kT + 2 * kHour, kT + 3 * kHour},
       {kT, std::nullopt, std::nullopt, kT + 3 * kHour}},
      {"400 days ahead and kept there",
       {kT, kT + 400 * kDay, kT + 400 * kDay + kHour, kT + 400 * kDay + 2 * kHour},
       {kT, std::nullopt, kT + kDay, kT + 2 * kDay}},
      {"a day back and kept there",
       {kT, kT - kDay + kHour, kT - kDay + 2 * kHour},
       {kT, std::nullopt, kT - kDay + 2 * kHour}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the newest sample's time is known at the start, as when a history file has just been
    // opened.
    history::PruneClock clock{kT, std::nullopt, std::nullopt};
    std::vector<std::optional<std::int64_t>> pruned;
    for (std::size_t i = 0; i < c.walls.size(); ++i) {
      const history::PruneStep step =
          history::NextPrune(clock, c.walls[i], static_cast<std::int64_t>(i) * kHour * 1000);
      // A look that prunes nothing is stored as nullopt, so the comparison below also checks at
      // which looks nothing was pruned.
      pruned.push_back(step.now);
      // The readings of a jumped look must be carried on too. In the momentary case the jump ahead
      // and the jump back both prune nothing, and the fourth look, an hour from the third on both
      // clocks, prunes again. In the kept case the looks after the jump yield kT + kDay and then
      // kT + 2 * kDay.
      clock = step.clock;
    }
    EXPECT_EQ(pruned, c.pruned);
  }
}

TEST(HistorySettingsTest, ItsOwnSectionWithSaneDaysAndWhatWasNotUnderstoodTold) {
  struct Case {
    const char* ini;
    bool recording;
    int minuteDays, hourDays;
    const char* told;
    // The default lets rows that say nothing of applications leave the value out.
    bool applications = true;
  };
  // HourDays may not be below MinuteDays. With MinuteDays=400 and no HourDays, the default 365 is
  // raised to 400 without a word; a written HourDays=30 under MinuteDays=60 is raised to 60 and
  // the user is told. Recording=2 is a number other than 0, so it means on.
  const Case cases[] = {
      {"", true, 31, 365, ""},
      {"[HISTORY]\nRecording=0\nMinuteDays=7\nHourDays=90\n", false, 7, 90, ""},
      {"[HISTORY]\nMinuteDays=0\nHourDays=-5\n", true, 31, 365,
       "lumivex: [HISTORY] MinuteDays=0 is out of 1-36500; 31 is used\n"
       "lumivex: [HISTORY] HourDays=-5 is out of 1-36500; 365 is used\n"},
      {"[HISTORY]\nMinuteDays=400\n", true, 400, 400, ""},
      {"[HISTORY]\nMinuteDays=60\nHourDays=30\n", true, 60, 60,
       "lumivex: [HISTORY] HourDays=30 is below MinuteDays=60; 60 is used\n"},
      // Read as the original sections read a switch: a text without a
      // number is 0, off; and the user is told so.
      {"[HISTORY]\nRecording=yes\n", false, 31, 365,
       "lumivex: [HISTORY] Recording=yes is not a number; 0 (off) is used\n"},
      {"[HISTORY]\nRecording=2\n", true, 31, 365, ""},
      {"[HISTORY]\nApplications=0\n", true, 31, 365, "", false},
      {"[HISTORY]\nApplications=1\nRecording=0\n", false, 31, 365, "", true},
      {"[HISTORY]\nApplications=no\n", true, 31, 365,
       "lumivex: [HISTORY] Applications=no is not a number; 0 (off) is used\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "lumivex.ini", c.ini);
    // SettingsFile takes no path: it finds lumivex.ini beside the program path given here, so the
    // process has to be installed before the file object is made.
    platform::FixedProcess process((dir / "lumivex").string());
    platform::ScopedService<platform::Process> installed(process);
    const SettingsFile file;
    // The capture spans just the load, and the text is compared whole, so an unexpected message
    // fails the rows that expect none.
    testing::internal::CaptureStderr();
    const history::HistorySettings settings = history::LoadHistorySettings(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
    EXPECT_EQ(settings.Recording, c.recording);
    EXPECT_EQ(settings.Keep.minuteDays, c.minuteDays);
    EXPECT_EQ(settings.Keep.hourDays, c.hourDays);
    EXPECT_EQ(settings.Applications, c.applications);
  }
}

}  // namespace

namespace {

TEST(HistorySettingsTest, SavedAsTheyAreReadBack) {
  testsupport::TempDir dir;
  platform::FixedProcess process((dir / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  const SettingsFile file;
  // Applications is left at its default here, and the text expected below has no line for it;
  // reading it back must still give an equal value.
  const history::HistorySettings written{false, {7, 90}};
  history::SaveHistorySettings(file, written);
  EXPECT_EQ(testsupport::ReadFile(dir / "lumivex.ini"), "[HISTORY]\nRecording=0\nMinuteDays=7\nHourDays=90\n");
  EXPECT_EQ(history::LoadHistorySettings(file), written);
}

}  // namespace
