/*
 * Boils the collected battery figures down to the few headline values. SummaryOf asks one helper
 * per figure, and a helper gives nothing when its data cannot support a value. The helpers that
 * search a list walk it from the back, so the last usable entry wins. The typical power has to be
 * set before the run time, which is derived from it.
 */
#include "report/ReportSummary.h"

#include "report/BatteryFigures.h"

#include <algorithm>

namespace report {
namespace {

constexpr double kPercent = 100.0;

// A wear of 12 gives a health of 88. The battery list is asked only when it holds exactly one
// battery, since one of several could not stand for the others.
std::optional<double> HealthOf(const BatteryFigures& f) {
  for (auto it = f.health.rbegin(); it != f.health.rend(); ++it) {
    if (it->wearPercent) return kPercent - *it->wearPercent;
  }
  if (f.batteries.size() == 1 && f.batteries.front().wearPercent) return kPercent - *f.batteries.front().wearPercent;
  return std::nullopt;
}

std::optional<std::int64_t> CyclesOf(const BatteryFigures& f) {
  for (auto it = f.health.rbegin(); it != f.health.rend(); ++it) {
    if (it->cycles) return it->cycles;
  }
  if (f.batteries.size() == 1) return f.batteries.front().cycles;
  return std::nullopt;
}

// Every profile's mean, weighed by the hours spent under it.
std::optional<double> TypicalOf(const std::vector<ProfileEnergy>& profiles) {
  double energy = 0, hours = 0;
  for (const ProfileEnergy& p : profiles) {
    if (!p.meanMw) continue;
    energy += *p.meanMw * p.hoursOnBattery;
    hours += p.hoursOnBattery;
  }
  // 6000 mW over 3 hours and 12000 mW over 1 hour give 30000 / 4 = 7500 mW. No hours at all would
  // divide by zero.
  if (hours <= 0) return std::nullopt;
  return energy / hours;
}

std::optional<SleepSession> LastNightOf(const std::vector<SleepSession>& sleeps, std::int64_t now) {
  for (auto it = sleeps.rbegin(); it != sleeps.rend(); ++it) {
    // Stopping here relies on the sleeps being ordered by start, oldest first.
    if (now - it->start > kLastNightWithinSeconds) break;
    if (it->drainMw && it->durationSeconds && *it->durationSeconds >= kShortestNightSeconds) return *it;
  }
  return std::nullopt;
}

}  // namespace

ReportSummary SummaryOf(const BatteryFigures& f) {
  ReportSummary summary;
  summary.healthPercent = HealthOf(f);
  summary.cycles = CyclesOf(f);
  summary.typicalMw = TypicalOf(f.profiles);
  double full = 0;
  for (const BatteryRow& row : f.batteries) {
    full += row.fullMwh ? static_cast<double>(*row.fullMwh) : 0.0;
    if (row.limitPercent &&
        std::find(summary.limits.begin(), summary.limits.end(), *row.limitPercent) == summary.limits.end())
      summary.limits.push_back(*row.limitPercent);
  }
  // 45000 mWh at 7500 mW run for 6 hours.
  if (summary.typicalMw && *summary.typicalMw > 0 && full > 0) summary.runtimeFullHours = full / *summary.typicalMw;
  summary.lastNight = LastNightOf(f.sleeps, f.generated);
  return summary;
}

}  // namespace report
