/*
 * Works out how worn a battery is and where its capacity is heading. HealthDays picks one
 * battery's rows out of the daily table and adds the wear; FitHealthTrend takes those days, turns
 * wear back into per cent of design and draws a line through the recent ones. The days have to be
 * in rising order, since the first and last entries are taken as the ends of the period.
 */
#include "report/Health.h"

namespace report {
namespace {

constexpr double kPercent = 100.0;

struct Line {
  double slope = 0;  // per cent of design a day
  double intercept = 0;
};

// Least squares over (day, per cent of design).
std::optional<Line> FitLine(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return std::nullopt;
  const double n = static_cast<double>(points.size());
  double sx = 0, sy = 0;
  for (const auto& [x, y] : points) sx += x, sy += y;
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my);
  // If all points lie on one day there is no spread in x and no slope. For (-10, 91) and (0, 90)
  // the slope is -0.1 and the intercept 90.
  if (sxx <= 0) return std::nullopt;
  const double slope = sxy / sxx;
  return Line{slope, my - slope * mx};
}

}  // namespace

std::optional<double> WearPercent(std::optional<std::int64_t> fullMwh, std::optional<std::int64_t> designMwh) {
  if (!fullMwh || !designMwh || *designMwh <= 0) return std::nullopt;
  // 45000 of 50000 mWh is a wear of 10 %. A battery that holds more than its design gives a
  // negative wear, which is kept.
  return (1.0 - static_cast<double>(*fullMwh) / static_cast<double>(*designMwh)) * kPercent;
}

std::vector<HealthDay> HealthDays(const std::vector<history::DailyRow>& daily,
                                  const history::BatteryIdentity& battery) {
  std::vector<HealthDay> days;
  for (const history::DailyRow& row : daily) {
    if (!(row.battery == battery)) continue;
    days.push_back({row.day, row.fullMwh, row.designMwh, row.cycles, WearPercent(row.fullMwh, row.designMwh)});
  }
  return days;
}

HealthTrend FitHealthTrend(const std::vector<HealthDay>& days) {
  // The span counts both ends and not the rows: days 100 to 113 are enough, even with days absent
  // between them.
  if (days.empty() || days.back().day - days.front().day + 1 < kShortestTrendDays) return {};
  const std::int64_t last = days.back().day;
  std::vector<std::pair<double, double>> points;
  for (const HealthDay& day : days) {
    // Keeps the 90 days that end with the last one. Days without a known wear add no point.
    if (day.day <= last - kTrendDays || !day.wearPercent) continue;
    // Days are counted back from the last one, so x is 0 there and the line's intercept is its
    // value on that day.
    points.emplace_back(static_cast<double>(day.day - last), kPercent - *day.wearPercent);
  }
  const std::optional<Line> line = FitLine(points);
  if (!line) return {};
  HealthTrend trend;
  trend.percentPerYear = line->slope * kDaysPerYear;
  trend.percentAtLastDay = line->intercept;
  trend.lastDay = last;
  // Past this test the slope is clearly negative, so the division below cannot meet a zero.
  if (*trend.percentPerYear > -kFlatPercentPerYear) return trend;
  // At 90 % on the last day and -0.01 a day, 80 % lies 1000 days ahead. A battery already at 79 %
  // gives about -100, a day in the past, which is why the rounding handles both signs.
  const double daysFromLast = (kEndOfLifePercent - line->intercept) / line->slope;
  trend.reaches80Day = last + static_cast<std::int64_t>(daysFromLast >= 0 ? daysFromLast + 0.5 : daysFromLast - 0.5);
  return trend;
}

}  // namespace report
