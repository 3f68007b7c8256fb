/*
 * Turns the history's per-application totals into the periods of the report. ReadAppFigures
 * queries the reader for each time span and hands the rows to PeriodOf, which converts units, sums
 * the energy, works out shares and sorts. LocalDayStart supplies the day boundaries as UTC
 * seconds.
 */
#include "report/AppFigures.h"

#include "platform/Clock.h"

#include <algorithm>
#include <ctime>

namespace report {
namespace {

constexpr double kMilli = 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kPercent = 100.0;
// The hour as an integer, for arithmetic on timestamps in whole seconds.
constexpr std::int64_t kHour = 3600;
constexpr int kDaysShown = 7;

bool IsLine(const std::string& desktopId) {
  return desktopId == history::apps::kIdleId || desktopId == history::apps::kOtherId;
}

// The applications by their energy, then the idle, then the rest.
int Rank(const AppLine& line) {
  if (line.desktopId == history::apps::kIdleId) return 1;
  if (line.desktopId == history::apps::kOtherId) return 2;
  return 0;
}

}  // namespace

AppPeriod PeriodOf(const std::vector<history::AppTotal>& totals) {
  AppPeriod period;
  for (const history::AppTotal& total : totals) {
    AppLine line;
    line.name = IsLine(total.desktopId) ? std::string() : total.name;
    line.desktopId = total.desktopId;
    line.hoursOnBattery = static_cast<double>(total.seconds) / kSecondsPerHour;
    line.cpuSeconds = static_cast<double>(total.cpuMs) / kMilli;
    // A negative energy counts as 0, so it can neither lower the total nor push another share
    // above 100.
    line.energyMwh = static_cast<double>(std::max<std::int64_t>(0, total.energyUwh)) / kMilli;
    period.energyMwh += line.energyMwh;
    period.lines.push_back(std::move(line));
  }
  // A second pass, because the shares need the complete total. With 300 and 100 mWh they are 75
  // and 25; a total of zero leaves them at 0 instead of dividing by it.
  for (AppLine& line : period.lines)
    line.sharePercent = period.energyMwh > 0 ? line.energyMwh / period.energyMwh * kPercent : 0;
  // Stable, so lines of equal rank and energy keep the order the history gave them.
  std::stable_sort(period.lines.begin(), period.lines.end(), [](const AppLine& a, const AppLine& b) {
    if (Rank(a) != Rank(b)) return Rank(a) < Rank(b);
    return a.energyMwh > b.energyMwh;
  });
  return period;
}

std::int64_t LocalDayStart(std::int64_t utc, int daysBefore) {
  std::tm local{};
  // Without a local time, UTC days stand in: utc 200000 with daysBefore 1 gives 86400.
  if (!platform::ToLocalTime(utc, local)) return utc - utc % 86400 - std::int64_t{daysBefore} * 86400;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // May drop to zero or below, which FromLocalTime has to carry into the month before: 3 March
  // less 6 is day -3, meaning 25 February in a common year.
  local.tm_mday -= daysBefore;
  const std::int64_t start = platform::FromLocalTime(local);
  // A negative start is taken as a failed conversion and gets the same UTC fallback.
  return start < 0 ? utc - utc % 86400 - std::int64_t{daysBefore} * 86400 : start;
}

// Stops at the first failed query, so after false the figures may hold the earlier periods only.
bool ReadAppFigures(history::HistoryReader& reader, std::int64_t now, AppFigures& figures) {
  // The current hour's rows are as new as the last minute.
  const std::int64_t to = now + kHour;
  std::vector<history::AppTotal> totals;
  if (!reader.AppTotals(LocalDayStart(now), to, std::nullopt, kMostApps, totals)) return false;
  figures.today = PeriodOf(totals);
  // Six days back, since today is itself one of the seven.
  if (!reader.AppTotals(LocalDayStart(now, kDaysShown - 1), to, std::nullopt, kMostApps, totals)) return false;
  figures.lastSevenDays = PeriodOf(totals);
  if (!reader.NewestDischarge(to, figures.lastDischargeStart)) return false;
  if (figures.lastDischargeStart) {
    // Its rows are of the hours from the one it began in.
    if (!reader.AppTotals(*figures.lastDischargeStart - kHour, to, figures.lastDischargeStart, kMostApps, totals))
      return false;
    figures.lastDischarge = PeriodOf(totals);
  }
  return true;
}

}  // namespace report
