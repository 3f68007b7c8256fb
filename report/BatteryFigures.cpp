#include "report/BatteryFigures.h"

#include "history/BatterySnapshot.h"
#include "history/Estimate.h"
#include "platform/Clock.h"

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

// The latest sample of each battery, in the order the batteries were met.
std::vector<BatteryRow> Batteries(const history::HistoryReport& history) {
  std::map<history::BatteryIdentity, const history::Sample*> latest;
  for (const history::Sample& sample : history.samples) latest[sample.battery] = &sample;
  std::vector<BatteryRow> rows;
  for (const history::BatteryIdentity& battery : history.batteries) {
    BatteryRow row{IdOf(battery), battery.model, battery.designMwh, std::nullopt,
                   std::nullopt,  std::nullopt,  std::nullopt};
    if (battery.designMwh <= 0) row.designMwh.reset();
    if (const auto found = latest.find(battery); found != latest.end()) {
      const history::Sample& sample = *found->second;
      if (sample.designMwh) row.designMwh = sample.designMwh;
      row.fullMwh = sample.fullMwh;
      row.cycles = sample.cycles;
      if (sample.endThreshold) row.limitPercent = static_cast<int>(*sample.endThreshold);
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

// The samples by time, all batteries of one moment together.
std::map<std::int64_t, std::vector<const history::Sample*>> ByTime(const history::HistoryReport& history,
                                                                   std::int64_t from) {
  std::map<std::int64_t, std::vector<const history::Sample*>> moments;
  for (const history::Sample& sample : history.samples) {
    if (sample.time >= from) moments[sample.time].push_back(&sample);
  }
  return moments;
}

history::EstimateInput InputOf(std::int64_t time, const std::vector<const history::Sample*>& samples,
                               history::EstimateContext context) {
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
  std::tm local{};
  context.profile = samples.front()->profile;
  if (platform::ToLocalTime(time, local)) context.hour = local.tm_hour;
  history::ApplyContext(input, context);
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

// The charge of all batteries together at one moment.
void ChargeOf(const std::vector<const history::Sample*>& samples, EstimateNow& result) {
  std::int64_t energy = 0, full = 0;
  for (const history::Sample* sample : samples) {
    if (!sample->energyMwh || !sample->fullMwh) return;
    energy += *sample->energyMwh;
    full += *sample->fullMwh;
  }
  result.energyMwh = energy;
  if (full > 0) result.percent = static_cast<double>(energy) / static_cast<double>(full) * kPercent;
}

// The samples of the last minutes run through the gadget's own estimate,
// which then says what the gadget shows now.
EstimateNow EstimateOf(const history::HistoryReport& history, std::int64_t now, int criticalPercent) {
  std::int64_t last = 0;
  for (const history::Sample& sample : history.samples) last = std::max(last, sample.time);
  if (last == 0 || now - last > kFreshestSampleSeconds) return {};
  // What the gadget learned from the same days, so that the figure is its.
  const history::EstimateHistory learned = history::LearnEstimateHistory(
      history.samples, platform::UtcOffsetSeconds(last), last - std::int64_t{history::kLearnDays} * kSecondsPerDay);
  const history::EstimateContext context{criticalPercent, &learned, {}, 0};
  history::EstimateTrack track;
  history::Estimate estimate;
  EstimateNow result;
  for (const auto& [time, samples] : ByTime(history, last - kReplaySeconds)) {
    const history::EstimateInput input = InputOf(time, samples, context);
    track = history::AdvanceEstimate(std::move(track), input);
    estimate = history::EvaluateEstimate(track, input);
    ChargeOf(samples, result);
  }
  result.targetPercent = result.percent && *result.percent > criticalPercent ? criticalPercent : 0;
  result.state = StateOf(estimate.kind);
  if (estimate.kind == history::EstimateKind::ToEmpty) result.timeToEmptySeconds = estimate.seconds;
  if (estimate.kind == history::EstimateKind::ToFull) result.timeToFullSeconds = estimate.seconds;
  if (estimate.rateW) result.rateMw = *estimate.rateW * kMilli;
  return result;
}

ChargePoint PointOf(std::int64_t time, const std::vector<const history::Sample*>& samples) {
  ChargePoint point{time, std::nullopt, std::nullopt, samples.front()->status, samples.front()->mains};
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

std::vector<ChargePoint> Recent(const history::HistoryReport& history, std::int64_t now) {
  std::vector<ChargePoint> points;
  for (const auto& [time, samples] : ByTime(history, now - kChartSeconds)) points.push_back(PointOf(time, samples));
  return points;
}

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

// The battery of the latest sample: the one in the machine now.
const history::BatteryIdentity* InUse(const history::HistoryReport& history) {
  const history::Sample* latest = nullptr;
  for (const history::Sample& sample : history.samples) {
    if (!latest || sample.time > latest->time) latest = &sample;
  }
  return latest ? &latest->battery : nullptr;
}

std::optional<double> FullNow(const std::vector<BatteryRow>& batteries) {
  double full = 0;
  for (const BatteryRow& row : batteries) full += row.fullMwh ? static_cast<double>(*row.fullMwh) : 0.0;
  if (full <= 0) return std::nullopt;
  return full;
}

}  // namespace

std::optional<BatteryFigures> FiguresOf(const history::HistoryReport& history, std::int64_t now, int criticalPercent) {
  const history::BatteryIdentity* inUse = InUse(history);
  if (!inUse) return std::nullopt;
  BatteryFigures figures;
  figures.generated = now;
  figures.criticalPercent = criticalPercent;
  figures.batteries = Batteries(history);
  figures.estimate = EstimateOf(history, now, criticalPercent);
  figures.sleeps = SleepSessions(history.sleeps);
  figures.recent = Recent(history, now);
  figures.health = HealthDays(history.daily, *inUse);
  figures.healthWeeks = Weeks(figures.health);
  figures.trend = FitHealthTrend(figures.health);
  figures.profiles = EnergyPerProfile(history.samples, FullNow(figures.batteries));
  figures.accuracy = MeasureEstimateAccuracy(history.samples, history.shown);
  return figures;
}

std::optional<BatteryFigures> LoadFigures(const std::filesystem::path& path, std::int64_t now, int criticalPercent) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  const std::optional<history::HistoryReport> history = history::LoadHistoryReport(path, 0, now + kSecondsPerDay);
  if (!history) return std::nullopt;
  return FiguresOf(*history, now, criticalPercent);
}

}  // namespace report
