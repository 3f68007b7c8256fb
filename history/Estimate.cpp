#include "history/Estimate.h"

#include <algorithm>
#include <cmath>

namespace history {

namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kPercent = 100.0;

double SignOf(const std::string& status) {
  if (status == "Charging") return 1.0;
  if (status == "Discharging") return -1.0;
  return 0.0;
}

// The batteries' signed power summed; nothing when none reports one.
std::optional<double> TotalPower(const std::vector<BatteryNow>& batteries) {
  std::optional<double> total;
  for (const BatteryNow& b : batteries) {
    if (!b.powerW) continue;
    // The total stays empty until a battery reports power. One that reports it under a status
    // other than charging or discharging adds 0, yet makes the total present.
    total = total.value_or(0.0) + SignOf(b.status) * *b.powerW;
  }
  return total;
}

std::optional<double> TotalEnergy(const std::vector<BatteryNow>& batteries) {
  std::optional<double> total;
  for (const BatteryNow& b : batteries) {
    if (b.energyWh) total = total.value_or(0.0) + *b.energyWh;
  }
  return total;
}

double TotalFull(const std::vector<BatteryNow>& batteries) {
  double total = 0.0;
  for (const BatteryNow& b : batteries) total += b.fullWh.value_or(0.0);
  return total;
}

// The way the kernel says the energy goes: 1 charging, -1 discharging, 0
// neither or both (one battery charging another).
double Direction(const std::vector<BatteryNow>& batteries) {
  bool charging = false, discharging = false;
  for (const BatteryNow& b : batteries) {
    charging = charging || SignOf(b.status) > 0;
    discharging = discharging || SignOf(b.status) < 0;
  }
  return charging == discharging ? 0.0 : (charging ? 1.0 : -1.0);
}

std::vector<std::string> NamesOf(const std::vector<BatteryNow>& batteries) {
  std::vector<std::string> names;
  for (const BatteryNow& b : batteries) names.push_back(b.name);
  return names;
}

// Names are compared in order, so the same batteries listed differently also restart the track. A
// gap of exactly 120 s still continues it.
bool StartsAfresh(const EstimateTrack& track, const EstimateInput& input) {
  return !track.started || input.resumed || input.mains != track.mains || NamesOf(input.batteries) != track.names ||
         input.now < track.lastTime || input.now - track.lastTime > kLongestGapSeconds;
}

std::optional<double> MeanOf(const TimeAverage& average) {
  if (average.weight <= 0) return std::nullopt;
  return average.sum / average.weight;
}

void AddTo(TimeAverage& average, double value, double seconds, double keep) {
  average.sum = average.sum * keep + value * seconds;
  average.weight = average.weight * keep + seconds;
}

// The energy's change over the averaged stretch, in W; nothing before the
// stretch is long enough for its steps to mean anything.
std::optional<double> EnergySlope(const EstimateTrack& track) {
  if (track.energy.weight < kShortestEnergySpanSeconds) return std::nullopt;
  return track.energy.sum / track.energy.weight * kSecondsPerHour;
}

// How far the kernel's power is believed beside the energy's change: fully
// while they agree, less as they part, not at all from a factor of two
// (a gauge that reports a power of its own invention). Their parting is
// not told before the energy's change spans a few minutes.
double PowerTrust(const EstimateTrack& track, double power, double slope) {
  if (track.energy.weight < kEnergyTrustSeconds) return 1.0;
  // An energy that stands still for minutes while the power says it flows
  // bears the power out no more than one going the other way.
  if (slope == 0 || (power > 0) != (slope > 0)) return 0.0;
  const double apart = std::fabs(std::log(power / slope));
  return std::clamp((std::log(kRateDisagreement) - apart) / (std::log(kRateDisagreement) - std::log(kRateAgreement)),
                    0.0, 1.0);
}

// The battery's own rate: the kernel's power and the energy's change
// blended, the energy's share growing with the stretch it spans.
std::optional<double> OwnRate(const EstimateTrack& track) {
  const std::optional<double> power = MeanOf(track.power);
  const std::optional<double> slope = EnergySlope(track);
  if (!power) return slope;
  if (!slope) return power;
  const double powerShare =
      kEnergyTrustSeconds / (track.energy.weight + kEnergyTrustSeconds) * PowerTrust(track, *power, *slope);
  return *power * powerShare + *slope * (1 - powerShare);
}

// The history's typical power as a head start: it weighs as some minutes
// of the battery's own figures, less and less as time goes on.
std::optional<double> RateOf(const EstimateTrack& track, std::int64_t now) {
  const std::optional<double> own = OwnRate(track);
  if (!track.typicalW) return own;
  if (!own) return track.typicalW;
  const double typicalWeight =
      kTypicalWeightSeconds * std::exp2(-static_cast<double>(now - track.startTime) / kTypicalHalfLifeSeconds);
  const double ownWeight = std::max(track.power.weight, track.energy.weight);
  return (*track.typicalW * typicalWeight + *own * ownWeight) / (typicalWeight + ownWeight);
}

double CriticalWh(const EstimateInput& input, double energy) {
  const double target = TotalFull(input.batteries) * input.criticalPercent / kPercent;
  return energy > target ? target : 0.0;
}

// The stretch averaged: a share of the time left while discharging, so
// that a figure of hours moves little with a burst of minutes and one of
// minutes follows the use of the last few.
double HalfLife(const EstimateTrack& track, const EstimateInput& input) {
  if (input.mains) return kChargeHalfLifeSeconds;
  const std::optional<double> rate = RateOf(track, input.now);
  const std::optional<double> energy = TotalEnergy(input.batteries);
  // Without a rate to tell the time left the stretch stays as it was: one
  // that fell back to the shortest would make the energy's change too short
  // to weigh against the power, and bring back the rate it had just ruled out.
  if (!rate || !energy || *rate > -kMinimumRateW) return track.halfLifeSeconds;
  const double left = (*energy - CriticalWh(input, *energy)) / -*rate * kSecondsPerHour;
  return std::clamp(left * kHalfLifeShareOfTimeLeft, kShortestHalfLifeSeconds, kLongestHalfLifeSeconds);
}

std::optional<double> PercentOf(const BatteryNow& b) {
  if (!b.energyWh || !b.fullWh || *b.fullWh <= 0) return std::nullopt;
  return *b.energyWh * 100.0 / *b.fullWh;
}

// With a limit of 80, a battery that is not charging counts as held from 79 % upwards.
bool AtLimit(const BatteryNow& b) {
  const std::optional<double> percent = PercentOf(b);
  return b.status == "Not charging" && b.endThreshold && percent && *percent >= *b.endThreshold - kLimitSlackPercent;
}

// On mains with nothing flowing in or out: every battery full, held at its
// limit, or not charging for a reason of the firmware's own.
std::optional<EstimateKind> Resting(const EstimateInput& input) {
  if (!input.mains) return std::nullopt;
  bool anyLimit = false, anyHeld = false;
  for (const BatteryNow& b : input.batteries) {
    if (b.status == "Full") continue;
    // One battery in another state, such as charging, means the set is not resting. A battery held
    // below its limit outweighs one at its limit, which in turn outweighs full ones.
    if (b.status != "Not charging") return std::nullopt;
    (AtLimit(b) ? anyLimit : anyHeld) = true;
  }
  if (anyHeld) return EstimateKind::NotCharging;
  return anyLimit ? EstimateKind::PausedAtLimit : EstimateKind::Full;
}

std::vector<BatteryLine> LinesOf(const std::vector<BatteryNow>& batteries) {
  std::vector<BatteryLine> lines;
  if (batteries.size() < 2) return lines;
  for (const BatteryNow& b : batteries) {
    std::optional<double> rate;
    if (b.powerW) rate = SignOf(b.status) * *b.powerW;
    lines.push_back({b.name, b.energyWh, PercentOf(b), rate});
  }
  return lines;
}

std::optional<double> ToFullSeconds(const EstimateInput& input, double energy, double rate, bool& toLimit) {
  const double target = ChargeTargetWh(input.batteries, toLimit);
  if (target <= energy) return std::nullopt;
  const double full = TotalFull(input.batteries);
  if (input.chargeCurve && full > 0) {
    if (const std::optional<double> seconds = CurveSeconds(*input.chargeCurve, energy / full * kPercent, rate))
      return seconds;
  }
  return TaperSeconds(energy, target, full, rate);
}

Estimate Figure(const EstimateTrack& track, const EstimateInput& input) {
  Estimate estimate;
  estimate.kind = EstimateKind::Estimating;
  std::optional<double> rate = RateOf(track, input.now);
  const double direction = Direction(input.batteries);
  if (rate && direction != 0 && (*rate > 0) != (direction > 0)) rate.reset();
  const std::optional<double> energy = TotalEnergy(input.batteries);
  if (!rate || !energy || input.now < track.settledAt || std::fabs(*rate) < kMinimumRateW) return estimate;
  double seconds = 0.0;
  if (*rate < 0) {
    seconds = (*energy - CriticalWh(input, *energy)) / -*rate * kSecondsPerHour;
    estimate.kind = EstimateKind::ToEmpty;
  } else {
    const std::optional<double> toFull = ToFullSeconds(input, *energy, *rate, estimate.toLimit);
    if (!toFull) return estimate;
    seconds = *toFull;
    estimate.kind = EstimateKind::ToFull;
  }
  if (!std::isfinite(seconds) || seconds > static_cast<double>(kLongestFigureSeconds)) {
    estimate.kind = EstimateKind::Estimating;
    return estimate;
  }
  estimate.seconds = std::llround(seconds);
  estimate.rateW = rate;
  return estimate;
}

// The change of energy since the last observation; nothing for a step
// against the way the energy goes, which is the gauge's, not use.
std::optional<double> EnergyChange(const EstimateTrack& track, const EstimateInput& input, double elapsed) {
  const std::optional<double> energy = TotalEnergy(input.batteries);
  if (!energy || !track.lastEnergyWh || elapsed <= 0) return std::nullopt;
  const double change = *energy - *track.lastEnergyWh;
  const double direction = Direction(input.batteries);
  if (direction != 0 && change != 0 && (change > 0) != (direction > 0)) return std::nullopt;
  return change;
}

// The figure may move a share of itself a minute beyond counting down, so
// that what the averaging lets through still reads as one figure.
std::optional<double> Slewed(const EstimateTrack& track, const Estimate& raw, std::int64_t now) {
  const bool figure = raw.kind == EstimateKind::ToEmpty || raw.kind == EstimateKind::ToFull;
  if (!figure) return std::nullopt;
  const double seconds = static_cast<double>(raw.seconds);
  const bool toFull = raw.kind == EstimateKind::ToFull;
  if (!track.shownSeconds || track.shownToFull != toFull || now <= track.shownAt) return seconds;
  const double elapsed = static_cast<double>(now - track.shownAt);
  const double expected = std::max(0.0, *track.shownSeconds - elapsed);
  const double perMinute = std::clamp(kSlewSharePerMinute * *track.shownSeconds, kSlewLeastSeconds, kSlewMostSeconds);
  const double allowance = elapsed / kSecondsPerMinute * perMinute;
  return std::clamp(seconds, std::max(0.0, expected - allowance), expected + allowance);
}

}  // namespace

double ChargeTargetWh(const std::vector<BatteryNow>& batteries, bool& toLimit) {
  double target = 0.0;
  toLimit = false;
  for (const BatteryNow& b : batteries) {
    if (!b.fullWh) continue;
    const bool limited = b.endThreshold && *b.endThreshold > 0 && *b.endThreshold < 100;
    toLimit = toLimit || limited;
    target += *b.fullWh * (limited ? *b.endThreshold / 100.0 : 1.0);
  }
  return target;
}

// At constant voltage the power falls in proportion to the energy still
// missing from a charge it would approach: linear in the energy, so the
// time to the target is a logarithm.
double TaperSeconds(double energyWh, double targetWh, double fullWh, double powerW) {
  if (powerW <= 0 || targetWh <= energyWh) return 0.0;
  const double kneeWh = std::min(targetWh - fullWh * kTaperPoints / kPercent, fullWh * kHighestKneePercent / kPercent);
  // The energy the taper would approach: the power there falls to the end
  // share of the knee's.
  const double approachedWh = (targetWh - kTaperEndShare * kneeWh) / (1 - kTaperEndShare);
  double hours = 0.0;
  double tauHours = 0.0;
  if (energyWh < kneeWh) {
    hours = (kneeWh - energyWh) / powerW;
    tauHours = (approachedWh - kneeWh) / powerW;
    energyWh = kneeWh;
  } else {
    tauHours = (approachedWh - energyWh) / powerW;
  }
  hours += tauHours * std::log((approachedWh - energyWh) / (approachedWh - targetWh));
  return hours * kSecondsPerHour;
}

std::optional<double> CurveSeconds(const ChargeCurve& curve, double percent, double powerW) {
  const int below = static_cast<int>(std::floor(percent));
  if (below < 0 || below + 1 >= kWholePercents || powerW <= 0) return std::nullopt;
  const auto& seconds = curve.secondsToEnd;
  const auto& power = curve.powerW;
  if (!seconds[below] || !seconds[below + 1] || !power[below]) return std::nullopt;
  const double share = percent - below;
  const double left = *seconds[below] + (*seconds[below + 1] - *seconds[below]) * share;
  const double scale = std::clamp(*power[below] / powerW, kCurveScaleLeast, kCurveScaleMost);
  return std::max(0.0, left * scale);
}

EstimateTrack AdvanceEstimate(EstimateTrack track, const EstimateInput& input) {
  if (StartsAfresh(track, input)) {
    track = EstimateTrack{};
    track.started = true;
    track.startTime = input.now;
    track.lastTime = input.now;
    track.settledAt = input.now + kSettleSeconds;
    track.mains = input.mains;
    track.names = NamesOf(input.batteries);
    if (!input.mains && input.typicalW) track.typicalW = -*input.typicalW;
  }
  const double elapsed = static_cast<double>(input.now - track.lastTime);
  track.halfLifeSeconds = HalfLife(track, input);
  const double keep = std::exp2(-elapsed / track.halfLifeSeconds);
  if (const std::optional<double> power = TotalPower(input.batteries)) {
    // The first observation counts for a second, so that it is the average
    // until the next.
    AddTo(track.power, *power, std::max(elapsed, 1.0), keep);
  } else {
    track.power = {};
  }
  if (const std::optional<double> change = EnergyChange(track, input, elapsed))
    AddTo(track.energy, *change / elapsed, elapsed, keep);
  track.lastEnergyWh = TotalEnergy(input.batteries);
  track.lastTime = input.now;
  const Estimate raw = Figure(track, input);
  track.shownSeconds = Resting(input) ? std::nullopt : Slewed(track, raw, input.now);
  track.shownAt = input.now;
  track.shownToFull = raw.kind == EstimateKind::ToFull;
  return track;
}

Estimate EvaluateEstimate(const EstimateTrack& track, const EstimateInput& input) {
  if (input.batteries.empty()) return {};
  Estimate estimate;
  if (const std::optional<EstimateKind> resting = Resting(input)) {
    estimate.kind = *resting;
  } else {
    estimate = Figure(track, input);
    if (track.shownSeconds && track.shownAt == input.now) estimate.seconds = std::llround(*track.shownSeconds);
  }
  estimate.lines = LinesOf(input.batteries);
  return estimate;
}

}  // namespace history
