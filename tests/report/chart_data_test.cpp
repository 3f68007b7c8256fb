// What the report's charts take from the figures: ticks at whole local
// hours with the zone's name, the rate smoothed over five minutes, the
// mains coming and going; the summary at the top and the weeks of sleep.

#include "report/BatteryFigures.h"
#include "report/ChartData.h"
#include "report/ReportSummary.h"
#include "report/SleepDrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kT0 = 1798761600;  // 2027-01-01 00:00 UTC, a Friday
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

class InZone {
 public:
  explicit InZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  InZone(const InZone&) = delete;
  InZone& operator=(const InZone&) = delete;
};

std::vector<std::string> Labels(const std::vector<report::TimeTick>& ticks) {
  std::vector<std::string> labels;
  for (const report::TimeTick& t : ticks) labels.push_back(t.label + (t.midnight ? "*" : ""));
  return labels;
}

TEST(ChartData, TicksAtWholeLocalHoursAndTheZoneNamed) {
  struct Case {
    const char* zone;
    std::int64_t from, to;
    std::vector<std::string> labels;
    std::string name;
  };
  const Case cases[] = {
      {"UTC", kT0 - 1, kT0 + kDay, {"01/01*", "06:00", "12:00", "18:00", "01/02*"}, "UTC+00:00"},
      // 09:00 there at midnight UTC.
      {"Asia/Tokyo", kT0, kT0 + 20 * kHour, {"12:00", "18:00", "01/02*"}, "JST, UTC+09:00"},
      // Half an hour off UTC: its whole hours are at half past.
      {"Asia/Kolkata", kT0, kT0 + 13 * kHour, {"06:00", "12:00", "18:00"}, "IST, UTC+05:30"},
      // The night the clocks go forward: from midnight, 16 hours are 17:00.
      {"Europe/Berlin", 1806188400, 1806188400 + 16 * kHour, {"03/28*", "06:00", "12:00"}, "CEST, UTC+02:00"},
      {"<+0330>-3:30", kT0, kT0 + 10 * kHour, {"06:00", "12:00"}, "UTC+03:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const InZone zone(c.zone);
    const std::vector<report::TimeTick> ticks = report::LocalHourTicks(c.from, c.to, 6);
    EXPECT_EQ(Labels(ticks), c.labels);
    for (const report::TimeTick& t : ticks) {
      std::tm local{};
      const std::time_t at = static_cast<std::time_t>(t.time);
      ASSERT_NE(localtime_r(&at, &local), nullptr);
      EXPECT_EQ(local.tm_min, 0);
      EXPECT_EQ(local.tm_hour % 6, 0);
    }
    EXPECT_EQ(report::TimeZoneName(c.to), c.name);
  }
}

report::ChargePoint Point(std::int64_t t, std::optional<double> w, bool mains = false) {
  return {t, 50.0, w, mains ? "Charging" : "Discharging", mains};
}

// The mean of the samples of the last five minutes, a line for each stretch
// without a gap (nor a sample without a rate).
TEST(ChartData, TheRateSmoothedOverFiveMinutesAndBrokenAtGaps) {
  std::vector<report::ChargePoint> points;
  for (int m = 0; m < 10; ++m) points.push_back(Point(kT0 + m * 60, m % 2 == 0 ? -4.0 : -8.0));
  points.push_back(Point(kT0 + 10 * 60, std::nullopt));
  points.push_back(Point(kT0 + 11 * 60, -6.0));
  points.push_back(Point(kT0 + 40 * 60, 20.0, true));
  const std::vector<report::ChartLine> lines = report::SmoothedRate(points);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].size(), 10u);
  EXPECT_DOUBLE_EQ(lines[0][0].second, -4.0);
  EXPECT_DOUBLE_EQ(lines[0][1].second, -6.0);
  // Five samples a window: three of -4 W and two of -8 W, or the other way.
  EXPECT_NEAR(lines[0][4].second, -5.6, 1e-9);
  EXPECT_NEAR(lines[0][5].second, -6.4, 1e-9);
  EXPECT_EQ(lines[1], (report::ChartLine{{kT0 + 11 * 60, -6.0}}));
  EXPECT_EQ(lines[2], (report::ChartLine{{kT0 + 40 * 60, 20.0}}));
  const std::vector<report::MainsChange> changes = report::MainsChanges(points);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].time, kT0 + 40 * 60);
  EXPECT_TRUE(changes[0].plugged);
}

report::SleepSession Sleep(std::int64_t start, std::optional<std::int64_t> seconds, std::optional<double> drainMw,
                           std::optional<double> percentPerHour = std::nullopt) {
  report::SleepSession s;
  s.start = start;
  s.durationSeconds = seconds;
  if (seconds) s.end = start + *seconds;
  s.drainMw = drainMw;
  s.drainPercentPerHour = percentPerHour;
  return s;
}

TEST(SleepWeeks, ByLocalWeekFromMondayWithTheirDrainWeighedByLength) {
  const InZone zone("UTC");
  // 2027-01-01 is a Friday: its week began on Monday 2026-12-28.
  const std::vector<report::SleepSession> sleeps = {
      Sleep(kT0, 6 * kHour, 200.0, 0.4), Sleep(kT0 + kDay, 2 * kHour, 600.0, 1.2),
      Sleep(kT0 + 2 * kDay, std::nullopt, std::nullopt),
      Sleep(kT0 + 3 * kDay, kHour, std::nullopt),  // Monday: a new week, on mains
  };
  const std::vector<report::SleepWeek> weeks = report::SleepWeeks(sleeps);
  ASSERT_EQ(weeks.size(), 2u);
  EXPECT_EQ(weeks[0].start, kT0 - 4 * kDay);
  EXPECT_EQ(weeks[0].sleeps, 3);
  EXPECT_EQ(weeks[0].seconds, 8 * kHour);
  EXPECT_NEAR(*weeks[0].drainMw, (200.0 * 6 + 600.0 * 2) / 8, 1e-9);
  EXPECT_NEAR(*weeks[0].drainPercentPerHour, (0.4 * 6 + 1.2 * 2) / 8, 1e-9);
  EXPECT_EQ(weeks[1].start, kT0 + 3 * kDay);
  EXPECT_EQ(weeks[1].sleeps, 1);
  EXPECT_FALSE(weeks[1].drainMw);
}

TEST(ReportSummary, TheFiguresAtTheTop) {
  report::BatteryFigures f;
  f.generated = kT0 + 10 * kDay;
  f.batteries = {{"1", "A", 57000, 45000, 21.1, 300, 80}, {"2", "B", 23000, 20000, 13.0, 100, 75}};
  f.health = {{0, 45100, 57000, 299, 20.9}, {1, 45000, 57000, 300, 21.1}};
  f.profiles = {{"balanced", 3.0, 24000.0, 8000.0, 8.1},
                {"power-saver", 1.0, 4000.0, 4000.0, 16.3},
                {"performance", 0.2, 0.0, {}, {}}};
  f.sleeps = {Sleep(kT0 + 8 * kDay, 8 * kHour, 150.0, 0.2), Sleep(kT0 + 9 * kDay, 7 * kHour, std::nullopt),
              Sleep(kT0 + 9 * kDay + 12 * kHour, kHour, 900.0, 1.4)};
  const report::ReportSummary s = report::SummaryOf(f);
  EXPECT_NEAR(*s.healthPercent, 78.9, 1e-9);
  EXPECT_EQ(s.cycles, 300);
  // 3 h at 8 W and 1 h at 4 W: 7 W; both batteries full, 65 Wh, last 9 h 17 min.
  EXPECT_NEAR(*s.typicalMw, 7000.0, 1e-9);
  EXPECT_NEAR(*s.runtimeFullHours, 65000.0 / 7000.0, 1e-9);
  // The newest night with its drain known: not the nap, not the night on mains.
  ASSERT_TRUE(s.lastNight);
  EXPECT_EQ(s.lastNight->start, kT0 + 8 * kDay);
  EXPECT_EQ(s.limits, (std::vector<int>{80, 75}));

  f.generated = kT0 + 20 * kDay;
  f.batteries[1].limitPercent = 80;
  const report::ReportSummary later = report::SummaryOf(f);
  EXPECT_FALSE(later.lastNight) << "a week and more ago is not last night";
  EXPECT_EQ(later.limits, (std::vector<int>{80}));
}

}  // namespace
