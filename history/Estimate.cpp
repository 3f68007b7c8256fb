#include "history/Estimate.h"

#include <algorithm>
#include <cmath>

namespace history {
namespace {

constexpr double kSecondsPerHour = 3600.0;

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

std::vector<std::string> NamesOf(const std::vector<BatteryNow>& batteries) {
  std::vector<std::string> names;
  for (const BatteryNow& b : batteries) names.push_back(b.name);
  return names;
}

bool StartsAfresh(const EstimateTrack& track, const EstimateInput& input) {
  return !track.started || input.resumed || input.mains != track.mains || NamesOf(input.batteries) != track.names ||
         input.now < track.lastTime || input.now - track.lastTime > kLongestGapSeconds;
}

// The energy change over the window, in W; nothing before it spans enough.
std::optional<double> EnergySlope(const EstimateTrack& track) {
  if (track.energy.size() < 2) return std::nullopt;
  const auto& [firstTime, firstWh] = track.energy.front();
  const auto& [lastTime, lastWh] = track.energy.back();
  if (lastTime - firstTime < kShortestEnergySpanSeconds) return std::nullopt;
  return (lastWh - firstWh) / (static_cast<double>(lastTime - firstTime) / kSecondsPerHour);
}

bool Disagree(double a, double b) {
  if ((a > 0) != (b > 0)) return true;
  const double larger = std::max(std::fabs(a), std::fabs(b));
  const double smaller = std::min(std::fabs(a), std::fabs(b));
  return smaller * kRateDisagreement < larger;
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

// The energy's change stands in for the kernel's rate, but never against
// the kernel's state: one pointing the other way tells of a step of the
// energy (the gauge recalibrated), not of the way it goes.
std::optional<double> RateOf(const EstimateTrack& track, double direction) {
  std::optional<double> slope = EnergySlope(track);
  if (slope && direction != 0 && (*slope > 0) != (direction > 0)) slope.reset();
  if (!track.smoothedW) return slope;
  if (slope && Disagree(*track.smoothedW, *slope)) return slope;
  return track.smoothedW;
}

std::optional<double> PercentOf(const BatteryNow& b) {
  if (!b.energyWh || !b.fullWh || *b.fullWh <= 0) return std::nullopt;
  return *b.energyWh * 100.0 / *b.fullWh;
}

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
    if (b.status != "Not charging") return std::nullopt;
    (AtLimit(b) ? anyLimit : anyHeld) = true;
  }
  if (anyHeld) return EstimateKind::NotCharging;
  return anyLimit ? EstimateKind::PausedAtLimit : EstimateKind::Full;
}

// Where charging stops: each battery's limit, or its full energy.
double ChargeTarget(const std::vector<BatteryNow>& batteries, bool& toLimit) {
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

Estimate Figure(const EstimateTrack& track, const EstimateInput& input) {
  Estimate estimate;
  estimate.kind = EstimateKind::Estimating;
  const std::optional<double> rate = RateOf(track, Direction(input.batteries));
  const std::optional<double> energy = TotalEnergy(input.batteries);
  if (!rate || !energy || input.now < track.settledAt || std::fabs(*rate) < kMinimumRateW) return estimate;
  double seconds = 0.0;
  if (*rate < 0) {
    seconds = *energy / -*rate * kSecondsPerHour;
    estimate.kind = EstimateKind::ToEmpty;
  } else {
    const double target = ChargeTarget(input.batteries, estimate.toLimit);
    if (target <= *energy) return estimate;
    seconds = (target - *energy) / *rate * kSecondsPerHour;
    estimate.kind = EstimateKind::ToFull;
  }
  if (seconds > static_cast<double>(kLongestFigureSeconds)) {
    estimate.kind = EstimateKind::Estimating;
    return estimate;
  }
  estimate.seconds = std::llround(seconds);
  estimate.rateW = rate;
  return estimate;
}

}  // namespace

EstimateTrack AdvanceEstimate(EstimateTrack track, const EstimateInput& input) {
  if (StartsAfresh(track, input)) {
    track = EstimateTrack{};
    track.started = true;
    track.settledAt = input.now + kSettleSeconds;
    track.mains = input.mains;
    track.names = NamesOf(input.batteries);
  }
  const std::int64_t elapsed = input.now - track.lastTime;
  if (const std::optional<double> power = TotalPower(input.batteries)) {
    if (!track.smoothedW) {
      track.smoothedW = power;
    } else if (elapsed > 0) {
      const double alpha = 1.0 - std::exp2(-static_cast<double>(elapsed) / kHalfLifeSeconds);
      *track.smoothedW += alpha * (*power - *track.smoothedW);
    }
  } else {
    track.smoothedW.reset();
  }
  if (const std::optional<double> energy = TotalEnergy(input.batteries)) {
    track.energy.emplace_back(input.now, *energy);
    std::erase_if(track.energy, [&](const auto& point) { return point.first < input.now - kEnergyWindowSeconds; });
  }
  track.lastTime = input.now;
  return track;
}

Estimate EvaluateEstimate(const EstimateTrack& track, const EstimateInput& input) {
  if (input.batteries.empty()) return {};
  Estimate estimate;
  if (const std::optional<EstimateKind> resting = Resting(input)) {
    estimate.kind = *resting;
  } else {
    estimate = Figure(track, input);
  }
  estimate.lines = LinesOf(input.batteries);
  return estimate;
}

}  // namespace history
