#pragma once
// The energy per application as the report shows it: for today, the last
// 7 days and the last discharge, a line per application (by the energy it
// took, the largest first), then the idle and the rest; their energies add
// up to what the batteries gave in that time on battery, their shares to
// 100 %. An estimate by processor time (history/AppEnergy.h).

#include "history/HistoryReport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// Applications a period shows at most; the others count with the rest.
inline constexpr std::size_t kMostApps = 64;

struct AppLine {
  std::string name;       // empty for the idle and the rest
  std::string desktopId;  // "firefox.desktop", empty without one, history::apps::kIdleId or kOtherId
  double hoursOnBattery = 0;
  double cpuSeconds = 0;
  double energyMwh = 0;
  double sharePercent = 0;
};

struct AppPeriod {
  std::vector<AppLine> lines;
  double energyMwh = 0;  // all lines together
};

struct AppFigures {
  AppPeriod today;
  AppPeriod lastSevenDays;
  AppPeriod lastDischarge;
  std::optional<std::int64_t> lastDischargeStart;
};

// The lines of a period from its totals.
AppPeriod PeriodOf(const std::vector<history::AppTotal>& totals);

// The starts of today and of the day 6 days before it, local time.
std::int64_t LocalDayStart(std::int64_t utc, int daysBefore = 0);

// From an open reader, as of now; false when a read failed.
bool ReadAppFigures(history::HistoryReader& reader, std::int64_t now, AppFigures& figures);

}  // namespace report
