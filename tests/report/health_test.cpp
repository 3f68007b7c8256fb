// Battery health by day and its trend, from fixture histories.

#include "report/Health.h"
#include "ReportFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using namespace reportfixture;

struct HealthCase {
  const char* name;
  int days;
  std::int64_t fallPerDayMwh;  // full energy lost each day
  std::optional<double> percentPerYear;
  std::optional<std::int64_t> reaches80InDays;  // from the last day
};

TEST(Health, TrendAndTheDayOfEightyPercent) {
  // 50000 of 57020 mWh falling 5 mWh a day: 3.2 % of design a year, and
  // after 120 days (49405 mWh) another 758 days to 45616 mWh, 80 %.
  const HealthCase cases[] = {
      {"120 days slowly falling", 120, 5, -5.0 / kDesignMwh * 100 * 365.25, 758},
      {"flat", 120, 0, 0.0, std::nullopt},
      {"rising after a calibration", 60, -3, 3.0 / kDesignMwh * 100 * 365.25, std::nullopt},
      {"under two weeks", 13, 50, std::nullopt, std::nullopt},
      {"exactly two weeks", 14, 50, -50.0 / kDesignMwh * 100 * 365.25, 75},
  };
  for (const HealthCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    for (int d = 0; d < c.days; ++d) {
      const std::int64_t t = kT0 + d * kDay + 12 * 3600;
      fixture.Write({Discharge(t, 30000, 8000, "balanced", 50000 - c.fallPerDayMwh * d)});
    }
    fixture.Prune(kT0 + c.days * kDay);
    const history::HistoryReport history = fixture.Load(kT0, kT0 + c.days * kDay);
    const std::vector<report::HealthDay> days = report::HealthDays(history.daily, Bat());
    ASSERT_EQ(days.size(), static_cast<std::size_t>(c.days));
    EXPECT_EQ(days.front().day, kT0 / kDay);
    EXPECT_EQ(days.back().fullMwh, 50000 - c.fallPerDayMwh * (c.days - 1));
    const report::HealthTrend trend = report::FitHealthTrend(days);
    ASSERT_EQ(trend.percentPerYear.has_value(), c.percentPerYear.has_value());
    if (c.percentPerYear) {
      EXPECT_NEAR(*trend.percentPerYear, *c.percentPerYear, 1e-6);
    }
    ASSERT_EQ(trend.reaches80Day.has_value(), c.reaches80InDays.has_value());
    if (c.reaches80InDays) {
      EXPECT_EQ(*trend.reaches80Day, days.back().day + *c.reaches80InDays);
    }
  }
}

TEST(Health, OnlyTheLastNinetyDaysMakeTheLine) {
  // Steady for 100 days, then falling 10 mWh a day for 50: a line over
  // all 150 days would fall about half as fast.
  Fixture fixture;
  for (int d = 0; d < 150; ++d) {
    const std::int64_t full = d < 100 ? 50000 : 50000 - 10 * (d - 99);
    fixture.Write({Discharge(kT0 + d * kDay + 3600, 30000, 8000, "balanced", full)});
  }
  fixture.Prune(kT0 + 150 * kDay);
  const auto days = report::HealthDays(fixture.Load(kT0, kT0 + 150 * kDay).daily, Bat());
  const report::HealthTrend trend = report::FitHealthTrend(days);
  ASSERT_TRUE(trend.percentPerYear);
  // The 90-day window holds 40 steady days and 50 falling ones.
  EXPECT_LT(*trend.percentPerYear, -2.0);
  EXPECT_GT(*trend.percentPerYear, -6.4);
}

TEST(Health, WearIsOneLessFullOverDesignAndUnknownWithoutEither) {
  EXPECT_NEAR(*report::WearPercent(45616, 57020), 20.0, 1e-9);
  EXPECT_FALSE(report::WearPercent(std::nullopt, 57020));
  EXPECT_FALSE(report::WearPercent(45616, std::nullopt));
  EXPECT_FALSE(report::WearPercent(45616, 0));
}

}  // namespace
