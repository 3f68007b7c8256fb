#include "report/BatteryFigures.h"

#include "history/Estimate.h"
#include "report/Moments.h"

#include <algorithm>
#include <map>

namespace report {
namespace {

constexpr double kMilli = 1000.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPerWeek = 7;

std::string IdOf(const history::BatteryIdentity& battery) {
  return battery.serial.empty() ? battery.model : battery.serial;
}

// What the figures are made of besides the moments of the samples.
struct Parts {
  std::vector<history::BatteryIdentity> batteries;
  std::vector<std::optional<history::Sample>> latest;  // each battery's, in the same order
  std::vector<history::DailyRow> daily;
  std::vector<history::SleepRow> sleeps;
  std::vector<history::ShownEstimate> shown;  // by time
};

// The battery of the latest sample, the one in the machine now: the first
// of those that share its time.
std::optional<std::size_t> InUse(const std::vector<std::optional<history::Sample>>& latest) {
  std::optional<std::size_t> inUse;
  for (std::size_t i = 0; i < latest.size(); ++i) {
    if (latest[i] && (!inUse || latest[i]->time > latest[*inUse]->time)) inUse = i;
  }
  return inUse;
}

std::vector<BatteryRow> Batteries(const Parts& parts) {
  std::vector<BatteryRow> rows;
  for (std::size_t i = 0; i < parts.batteries.size(); ++i) {
    const history::BatteryIdentity& battery = parts.batteries[i];
    BatteryRow row{IdOf(battery), battery.model, battery.designMwh, std::nullopt, std::nullopt, std::nullopt};
    if (battery.designMwh <= 0) row.designMwh.reset();
    if (const std::optional<history::Sample>& sample = parts.latest[i]) {
      if (sample->designMwh) row.designMwh = sample->designMwh;
      row.fullMwh = sample->fullMwh;
      row.cycles = sample->cycles;
    }
    row.wearPercent = WearPercent(row.fullMwh, row.designMwh);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<double> Wh(const std::optional<std::int64_t>& milli) {
  if (!milli) return std::nullopt;
  return static_cast<double>(*milli) / kMilli;
}

history::EstimateInput InputOf(std::int64_t time, const Moment& samples) {
  history::EstimateInput input;
  input.now = time;
  for (const history::Sample* sample : samples) {
    input.mains = input.mains || sample->mains;
    history::BatteryNow now;
    now.name = IdOf(sample->battery);
    now.energyWh = Wh(sample->energyMwh);
    now.fullWh = Wh(sample->fullMwh);
    if (sample->powerMw)
      now.powerW = static_cast<double>(*sample->powerMw < 0 ? -*sample->powerMw : *sample->powerMw) / kMilli;
    now.status = sample->status;
    if (sample->endThreshold) now.endThreshold = static_cast<int>(*sample->endThreshold);
    input.batteries.push_back(std::move(now));
  }
  return input;
}

const char* StateOf(history::EstimateKind kind) {
  switch (kind) {
    case history::EstimateKind::ToEmpty: return "discharging";
    case history::EstimateKind::ToFull: return "charging";
    case history::EstimateKind::PausedAtLimit:
    case history::EstimateKind::NotCharging: return "paused";
    case history::EstimateKind::Estimating: return "estimating";
    case history::EstimateKind::Full: return "full";
    case history::EstimateKind::NoBattery: break;
  }
  return "unknown";
}

ChargePoint PointOf(std::int64_t time, const Moment& samples) {
  ChargePoint point{time, std::nullopt, std::nullopt, samples.front()->status};
  double energy = 0, full = 0, rate = 0;
  bool complete = true, rated = true;
  for (const history::Sample* sample : samples) {
    complete = complete && sample->energyMwh && sample->fullMwh;
    rated = rated && sample->powerMw;
    if (sample->energyMwh) energy += static_cast<double>(*sample->energyMwh);
    if (sample->fullMwh) full += static_cast<double>(*sample->fullMwh);
    if (sample->powerMw) rate += static_cast<double>(*sample->powerMw);
  }
  if (complete && full > 0) point.percent = energy / full * kPercent;
  if (rated) point.rateW = rate / kMilli;
  return point;
}

// The figures made of the moments, each worked in as it comes, in the
// order of time: the estimate now (the last minutes run through the
// gadget's own estimate, which then says what the gadget shows), the
// chart of the last days, the energy per profile and the estimates'
// accuracy.
class MomentFigures {
 public:
  MomentFigures(std::int64_t now, std::int64_t last, const std::vector<history::ShownEstimate>& shown)
      : m_now(now), m_last(last), m_accuracy(shown) {}

  void Add(std::int64_t time, const Moment& samples) {
    if (samples.empty()) return;
    if (time >= m_last - kReplaySeconds) {
      const history::EstimateInput input = InputOf(time, samples);
      m_track = history::AdvanceEstimate(std::move(m_track), input);
      m_estimate = history::EvaluateEstimate(m_track, input);
    }
    if (time >= m_now - kChartSeconds && (m_recent.empty() || time - m_recent.back().time >= kChartStepSeconds))
      m_recent.push_back(PointOf(time, samples));
    m_profiles.Add(time, samples);
    m_accuracy.Add(time, samples);
  }

  // Samples older than a few minutes cannot tell the state now.
  EstimateNow Estimate() const {
    if (m_now - m_last > kFreshestSampleSeconds) return {};
    EstimateNow result;
    result.state = StateOf(m_estimate.kind);
    if (m_estimate.kind == history::EstimateKind::ToEmpty) result.timeToEmptySeconds = m_estimate.seconds;
    if (m_estimate.kind == history::EstimateKind::ToFull) result.timeToFullSeconds = m_estimate.seconds;
    if (m_estimate.rateW) result.rateMw = *m_estimate.rateW * kMilli;
    return result;
  }
  std::vector<ChargePoint> TakeRecent() { return std::move(m_recent); }
  std::vector<ProfileEnergy> Profiles(std::optional<double> fullMwh) const { return m_profiles.Result(fullMwh); }
  EstimateAccuracy Accuracy() const { return m_accuracy.Result(); }

 private:
  std::int64_t m_now;
  std::int64_t m_last;
  history::EstimateTrack m_track;
  history::Estimate m_estimate;
  std::vector<ChargePoint> m_recent;
  ProfileTally m_profiles;
  AccuracyTally m_accuracy;
};

std::vector<HealthWeek> Weeks(const std::vector<HealthDay>& days) {
  std::map<std::int64_t, std::pair<double, int>> sums;
  for (const HealthDay& day : days) {
    if (!day.wearPercent) continue;
    auto& [sum, count] = sums[day.day - day.day % kDaysPerWeek];
    sum += kPercent - *day.wearPercent;
    ++count;
  }
  std::vector<HealthWeek> weeks;
  for (const auto& [first, sum] : sums) weeks.push_back({first, sum.first / sum.second});
  return weeks;
}

std::optional<double> FullNow(const std::vector<BatteryRow>& batteries) {
  double full = 0;
  for (const BatteryRow& row : batteries) full += row.fullMwh ? static_cast<double>(*row.fullMwh) : 0.0;
  if (full <= 0) return std::nullopt;
  return full;
}

BatteryFigures Assemble(const Parts& parts, std::size_t inUse, MomentFigures& moments, std::int64_t now) {
  BatteryFigures figures;
  figures.generated = now;
  figures.batteries = Batteries(parts);
  figures.estimate = moments.Estimate();
  figures.sleeps = SleepSessions(parts.sleeps);
  figures.recent = moments.TakeRecent();
  figures.health = HealthDays(parts.daily, parts.batteries[inUse]);
  figures.healthWeeks = Weeks(figures.health);
  figures.trend = FitHealthTrend(figures.health);
  figures.profiles = moments.Profiles(FullNow(figures.batteries));
  figures.accuracy = moments.Accuracy();
  return figures;
}

}  // namespace

std::optional<BatteryFigures> FiguresOf(const history::HistoryReport& history, std::int64_t now) {
  Parts parts{history.batteries, {}, history.daily, history.sleeps, history.shown};
  std::map<history::BatteryIdentity, const history::Sample*> latest;
  for (const history::Sample& sample : history.samples) latest[sample.battery] = &sample;
  for (const history::BatteryIdentity& battery : parts.batteries) {
    const auto found = latest.find(battery);
    parts.latest.push_back(found == latest.end() ? std::nullopt : std::optional<history::Sample>(*found->second));
  }
  const std::optional<std::size_t> inUse = InUse(parts.latest);
  if (!inUse) return std::nullopt;
  MomentFigures moments(now, parts.latest[*inUse]->time, parts.shown);
  for (const auto& [time, moment] : ByTime(history.samples)) moments.Add(time, moment);
  return Assemble(parts, *inUse, moments, now);
}

LoadedFigures LoadFigures(const std::filesystem::path& path, std::int64_t now, int minuteDays,
                          const history::ReadBounds& bounds) {
  history::HistoryReader reader;
  LoadedFigures loaded{reader.Open(path, bounds), std::nullopt};
  if (loaded.outcome != history::ReadOutcome::Read) return loaded;
  const auto failed = [&] { return LoadedFigures{reader.Outcome(), std::nullopt}; };
  const std::int64_t to = now + kSecondsPerDay;
  std::vector<history::StoredBattery> stored;
  if (!reader.Batteries(kMostBatteries, stored)) return failed();
  Parts parts;
  for (const history::StoredBattery& battery : stored) {
    parts.batteries.push_back(battery.identity);
    if (!reader.Latest(battery, to, parts.latest.emplace_back())) return failed();
  }
  const std::optional<std::size_t> inUse = InUse(parts.latest);
  if (!inUse) return loaded;
  const std::int64_t last = parts.latest[*inUse]->time;
  // The windows the figures show, the longest first.
  const std::int64_t from =
      std::min({now - std::int64_t{minuteDays} * kSecondsPerDay, now - kChartSeconds, last - kReplaySeconds});
  AppFigures applications;
  if (!ReadAppFigures(reader, now, applications)) return failed();
  if (!reader.Daily(stored[*inUse], to, kMostHealthDays, parts.daily) ||
      !reader.Sleeps(stored, to, kMostSleeps, kMostSleepEnergies, parts.sleeps) ||
      !reader.Shown(from, to, kMostShown, parts.shown))
    return failed();
  MomentFigures moments(now, last, parts.shown);
  if (!reader.EachMoment(stored, from, to, [&](std::int64_t time, const Moment& moment) { moments.Add(time, moment); }))
    return failed();
  loaded.figures = Assemble(parts, *inUse, moments, now);
  loaded.figures->applications = std::move(applications);
  return loaded;
}

}  // namespace report
