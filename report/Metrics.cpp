/*
 * Reads the battery history and turns it into Prometheus families. LoadMetricFigures opens the
 * file, reads the daily rows, the sleeps and the shown estimates, then passes the moments one by
 * one through the two tallies. MetricFamilies scales what was gathered to watts, watt-hours,
 * seconds and ratios, and MetricsText renders it. An unknown figure travels as an empty optional
 * down to the renderer, which leaves its line out.
 */
#include "report/Metrics.h"

#include "history/HistoryReport.h"
#include "report/Median.h"

#include <set>
#include <string>

#ifndef LUMIVEX_VERSION
// Stands in where the build defines no version, so that lumivex_info still has a label value.
#define LUMIVEX_VERSION "unknown"
#endif

namespace report {
namespace {

constexpr double kMilli = 1000.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kSecondsPerHour = 3600.0;
constexpr std::int64_t kNoChargeLimitPercent = 100;

using exposition::Family;
using exposition::Kind;
using exposition::Series;

// An empty value stays empty, so that it ends as a missing line and not as a 0.
std::optional<double> Real(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// Dividing by kMilli turns 15400 mW into 15.4 W, and by kPercent 12.5 % into 0.125; an empty value
// passes through.
std::optional<double> Scaled(const std::optional<double>& value, double divisor) {
  if (!value) return std::nullopt;
  return *value / divisor;
}

// A charge limit of 100 % or none at all stops nothing.
std::optional<std::int64_t> ChargeLimit(const history::Sample& sample) {
  // Zero and negative values are dropped as well, so a limit that is returned lies between 1 and
  // 99.
  if (!sample.endThreshold || *sample.endThreshold <= 0 || *sample.endThreshold >= kNoChargeLimitPercent)
    return std::nullopt;
  return sample.endThreshold;
}

// The batteries of the newest moment: those in the machine now. Two that
// share an id (the same model, neither with a serial number) are told
// apart by their place, so that no two series are the same.
std::vector<MetricBattery> BatteriesOf(const std::vector<history::Sample>& newest,
                                       const std::vector<history::DailyRow>& daily) {
  std::vector<MetricBattery> batteries;
  std::set<std::string> labels;
  for (const history::Sample& sample : newest) {
    // The braces fill label, row, trend and limit in the order MetricBattery declares them; the
    // trend stays empty until it is fitted below.
    MetricBattery battery{BatteryId(sample.battery), BatteryRowOf(sample.battery, &sample), {}, ChargeLimit(sample)};
    // A kernel gives 0 for a battery that does not count its cycles.
    if (battery.row.cycles && *battery.row.cycles <= 0) battery.row.cycles.reset();
    // daily is one list for all the batteries, so HealthDays is given the identity to pick out
    // this one's days.
    battery.trend = FitHealthTrend(HealthDays(daily, sample.battery));
    // Each try starts again from the plain id, so a third battery with the id X becomes X#3 and
    // not X#2#3.
    for (int n = 2; labels.count(battery.label) > 0; ++n)
      battery.label = BatteryId(sample.battery) + "#" + std::to_string(n);
    // The set takes a copy of the label, which has to happen before the battery is moved away.
    labels.insert(battery.label);
    batteries.push_back(std::move(battery));
  }
  return batteries;
}

// Fills the three sleep figures. The count is set even when it is 0, while the two drains stay
// unknown without a sleep.
void SleepFigures(const std::vector<history::SleepRow>& rows, std::int64_t now, MetricFigures& figures) {
  const std::vector<SleepSession> sessions = SleepSessions(rows);
  figures.sleeps = static_cast<std::int64_t>(sessions.size());
  if (sessions.empty()) return;
  // Taken as the sleep begun last, so the sessions must come in order of their start. The drain
  // may itself be empty.
  figures.lastSleepDrainMw = sessions.back().drainMw;
  std::vector<double> week;
  for (const SleepSession& session : sessions) {
    // Goes by the start, so a sleep begun exactly 604800 seconds ago is still in. One without a
    // drain is left out and does not count as 0.
    if (session.start >= now - kSleepMedianSeconds && session.drainMw) week.push_back(*session.drainMw);
  }
  // Median must not be given an empty list, so a week without a known drain leaves the figure
  // empty.
  if (!week.empty()) figures.sleepDrainMedianMw = Median(std::move(week));
}

// The steps of those discharges, known with their median: written out, so
// that a reader of the format fills in no 0 of its own.
std::optional<double> Sum(const EstimateAccuracy& accuracy) {
  if (accuracy.steps == 0) return std::nullopt;
  return accuracy.errorSumPercent;
}

// Empty in the same case as Sum, so that "_sum" and "_count" appear or vanish together.
std::optional<double> Count(const EstimateAccuracy& accuracy) {
  if (accuracy.steps == 0) return std::nullopt;
  return static_cast<double>(accuracy.steps);
}

Series BatterySeries(const MetricBattery& battery, std::optional<double> value) {
  return {{{"battery", battery.label}}, value};
}

// Calls value once for each battery and keeps the batteries' order. An empty result still makes a
// series, which the renderer then leaves out.
template <class Value>
Family PerBattery(const MetricFigures& figures, std::string name, std::string help, Value value,
                  Kind kind = Kind::Gauge) {
  Family family{std::move(name), std::move(help), kind, {}};
  for (const MetricBattery& battery : figures.batteries)
    family.series.push_back(BatterySeries(battery, value(battery)));
  return family;
}

std::vector<Family> BatteryFamilies(const MetricFigures& figures) {
  return {
      PerBattery(figures, "lumivex_battery_energy_full_wh", "Energy the battery holds when full, in watt-hours.",
                 [](const MetricBattery& b) { return Scaled(Real(b.row.fullMwh), kMilli); }),
      PerBattery(figures, "lumivex_battery_energy_full_design_wh",
                 "Energy the battery held new, by its design, in watt-hours.",
                 [](const MetricBattery& b) { return Scaled(Real(b.row.designMwh), kMilli); }),
      PerBattery(figures, "lumivex_battery_health_ratio", "Full energy against design energy (1 when new).",
                 [](const MetricBattery& b) -> std::optional<double> {
                   // The wear stands as the check for both energies. It must be empty whenever one
                   // of them is missing or the design is 0, as they are dereferenced and divided
                   // next.
                   if (!b.row.wearPercent) return std::nullopt;
                   return static_cast<double>(*b.row.fullMwh) / static_cast<double>(*b.row.designMwh);
                 }),
      // A count of the battery's own, and so a counter (and no "_count",
      // which is a summary's).
      PerBattery(
          figures, "lumivex_battery_cycles_total", "Charge cycles the battery has counted.",
          [](const MetricBattery& b) { return Real(b.row.cycles); }, Kind::Counter),
      PerBattery(figures, "lumivex_battery_health_trend_ratio_per_year",
                 "Change of the health ratio a year, of a line through the last 90 days (negative while ageing).",
                 [](const MetricBattery& b) { return Scaled(b.trend.percentPerYear, kPercent); }),
      PerBattery(figures, "lumivex_battery_projected_80_percent_timestamp_seconds",
                 "When that line reaches 80 % of design, in Unix time.",
                 [](const MetricBattery& b) -> std::optional<double> {
                   if (!b.trend.reaches80Day) return std::nullopt;
                   // The day number times 86400 is that day's midnight UTC: day 20000 gives
                   // 1728000000.
                   return static_cast<double>(*b.trend.reaches80Day * kSecondsPerDay);
                 }),
      PerBattery(figures, "lumivex_charge_limit_ratio", "Charge at which charging stops, where a limit is set.",
                 [](const MetricBattery& b) { return Scaled(Real(b.chargeLimitPercent), kPercent); }),
  };
}

// value is a plain function pointer, so a lambda passed here cannot capture anything. Both figures
// made this way are counters.
Family PerProfile(const MetricFigures& figures, std::string name, std::string help,
                  double (*value)(const ProfileEnergy&)) {
  Family family{std::move(name), std::move(help), Kind::Counter, {}};
  for (const ProfileEnergy& profile : figures.profiles)
    family.series.push_back({{{"profile", profile.profile}}, value(profile)});
  return family;
}

}  // namespace

const char* ProgramVersion() { return LUMIVEX_VERSION; }

// figures stay empty with any outcome but Read. A read that fails part way gives up everything
// gathered so far and returns the reader's outcome.
LoadedMetrics LoadMetricFigures(const std::filesystem::path& history, std::int64_t now, int minuteDays,
                                const history::ReadBounds& bounds) {
  history::HistoryReader reader;
  const std::int64_t to = HistoryReadEnd(now);
  StoredBatteries batteries;
  LoadedMetrics loaded{OpenHistory(reader, history, bounds, to, batteries), std::nullopt};
  if (loaded.outcome != history::ReadOutcome::Read) return loaded;
  // Asks the reader at the moment of failure, since loaded.outcome still says Read from the
  // opening.
  const auto failed = [&] { return LoadedMetrics{reader.Outcome(), std::nullopt}; };
  std::vector<history::Sample> newest;
  std::vector<history::DailyRow> daily;
  // stored and latest run in parallel: index i means the same battery in both, and latest[i] must
  // hold a sample for the indices given.
  for (std::size_t i : NewestMoment(batteries.latest)) {
    if (!reader.Daily(batteries.stored[i], to, kMostHealthDays, daily)) return failed();
    newest.push_back(*batteries.latest[i]);
  }
  std::vector<history::SleepRow> sleeps;
  std::vector<history::ShownEstimate> shown;
  const std::int64_t from = MinuteSamplesFrom(now, minuteDays);
  if (!reader.Sleeps(batteries.stored, to, kMostSleeps, kMostSleepEnergies, sleeps) ||
      !reader.Shown(from, to, kMostShown, shown))
    return failed();
  ProfileEnergyTally energy;
  // Keeps a reference to shown, so shown has to be filled before the first moment and must outlive
  // the tally.
  EstimateAccuracyTally accuracy(shown);
  const auto visit = [&](std::int64_t time, const Moment& moment) {
    energy.Add(time, moment);
    accuracy.Add(time, moment);
  };
  if (!reader.EachMoment(batteries.stored, from, to, visit)) return failed();
  // Made only after the last read has succeeded, so figures that are present are complete.
  MetricFigures& figures = loaded.figures.emplace();
  figures.batteries = BatteriesOf(newest, daily);
  // The samples in newest share one time, so the first speaks for all. Without a battery the time
  // stays unknown.
  if (!newest.empty()) figures.lastSample = newest.front().time;
  SleepFigures(sleeps, now, figures);
  // No full energy is passed, so the runtimes stay empty; the families below use only the hours
  // and the energy.
  figures.profiles = energy.Result(std::nullopt);
  figures.accuracy = accuracy.Result();
  return loaded;
}

std::vector<Family> MetricFamilies(const MetricFigures& figures) {
  std::vector<Family> families = BatteryFamilies(figures);
  families.push_back({"lumivex_sleep_drain_watts",
                      "Mean power the batteries gave during the last sleep (absent on mains or without its end).",
                      Kind::Gauge,
                      {{{}, Scaled(figures.lastSleepDrainMw, kMilli)}}});
  families.push_back({"lumivex_sleep_drain_watts_median7d",
                      "Median drain of the sleeps begun in the last 7 days.",
                      Kind::Gauge,
                      {{{}, Scaled(figures.sleepDrainMedianMw, kMilli)}}});
  families.push_back({"lumivex_sleeps_total",
                      "Sleeps and hibernations the history holds.",
                      Kind::Counter,
                      {{{}, static_cast<double>(figures.sleeps)}}});
  // Turns the tally's hours back into seconds: 1.5 hours gives 5400.
  families.push_back(PerProfile(figures, "lumivex_on_battery_seconds_total",
                                "Time on battery under each power profile, in the history's one-minute samples.",
                                [](const ProfileEnergy& p) { return p.hoursOnBattery * kSecondsPerHour; }));
  families.push_back(PerProfile(figures, "lumivex_discharge_energy_wh_total",
                                "Energy the batteries gave under each power profile, in watt-hours.",
                                [](const ProfileEnergy& p) { return p.energyMwh / kMilli; }));
  // Quantile 0.5 is the median and 1 the worst, both of the errors' sizes, so a worst error of 25
  // % is written as 0.25. The sum is scaled in the same way, the count is not.
  families.push_back({"lumivex_estimate_error_ratio",
                      "Error of the time to empty shown at each 10 % step against the real time, over the last 30 "
                      "discharges from 50 % to 20 %.",
                      Kind::Summary,
                      {{{{"quantile", "0.5"}}, Scaled(figures.accuracy.medianErrorPercent, kPercent)},
                       {{{"quantile", "1"}}, Scaled(figures.accuracy.worstErrorPercent, kPercent)},
                       {{}, Scaled(Sum(figures.accuracy), kPercent), "_sum"},
                       {{}, Count(figures.accuracy), "_count"}}});
  // The information is in the label; the value is a fixed 1.
  families.push_back({"lumivex_info",
                      "The program that writes these figures.",
                      Kind::Gauge,
                      {{{{"version", ProgramVersion()}}, 1.0}}});
  families.push_back({"lumivex_history_last_sample_timestamp_seconds",
                      "Time of the newest sample of the battery history, in Unix time.",
                      Kind::Gauge,
                      {{{}, Real(figures.lastSample)}}});
  return families;
}

std::string MetricsText(const MetricFigures& figures) { return exposition::Text(MetricFamilies(figures)); }

}  // namespace report
