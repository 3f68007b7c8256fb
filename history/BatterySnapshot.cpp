/*
 * Turns the batteries' details, read in millionths of a unit, into two forms: floating Wh and W
 * for the estimate, whole mWh and mW for the history's samples. A reading that is missing stays
 * missing through the conversions rather than turning into zero, except for the design energy
 * within an identity. The estimate's input is built in two steps, batteries first, because the
 * charge target is worked out from them.
 */
#include "history/BatterySnapshot.h"

#include <cmath>

namespace history {
namespace {

constexpr double kMicroPerUnit = 1e6;
constexpr std::uint64_t kMicroPerMilli = 1000;

std::optional<double> Units(const std::optional<std::uint64_t>& micro) {
  if (!micro) return std::nullopt;
  return static_cast<double>(*micro) / kMicroPerUnit;
}

// Integer division drops the remainder: 15432999 becomes 15432.
std::optional<std::int64_t> Milli(const std::optional<std::uint64_t>& micro) {
  if (!micro) return std::nullopt;
  return static_cast<std::int64_t>(*micro / kMicroPerMilli);
}

std::optional<std::int64_t> Signed(const std::optional<std::uint64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

}  // namespace

// The power stays a magnitude here; the estimate gives it a sign from the status.
BatteryNow NowOf(const platform::BatteryDetails& details) {
  BatteryNow now;
  now.name = details.name;
  now.energyWh = Units(details.energyNowUwh);
  now.fullWh = Units(details.energyFullUwh);
  now.powerW = Units(details.powerUw);
  now.status = details.status;
  if (details.endThreshold) now.endThreshold = static_cast<int>(*details.endThreshold);
  return now;
}

std::vector<BatteryNow> NowOf(const std::vector<platform::BatteryDetails>& batteries) {
  std::vector<BatteryNow> now;
  now.reserve(batteries.size());
  for (const platform::BatteryDetails& details : batteries) now.push_back(NowOf(details));
  return now;
}

EstimateInput EstimateInputOf(std::int64_t now, bool mains, bool resumed,
                              const std::vector<platform::BatteryDetails>& batteries, const EstimateContext& context) {
  EstimateInput input{now, mains, resumed, NowOf(batteries), context.criticalPercent, std::nullopt, nullptr};
  ApplyContext(input, context);
  return input;
}

// Without a learned history only the critical level is set, and the typical power and curve stay
// as they were.
void ApplyContext(EstimateInput& input, const EstimateContext& context) {
  input.criticalPercent = context.criticalPercent;
  if (context.learned == nullptr) return;
  input.typicalW = TypicalDischargeW(*context.learned, context.profile, context.hour);
  bool toLimit = false;
  const double target = ChargeTargetWh(input.batteries, toLimit);
  double full = 0;
  for (const BatteryNow& b : input.batteries) full += b.fullWh.value_or(0.0);
  // The curve is looked up by the target's whole per cent of all batteries together: two of 50 Wh,
  // one limited to 80, give 90 of 100 Wh, so 90. A battery without a full energy adds to neither
  // sum, and a sum of zero is never divided by.
  if (full > 0)
    input.chargeCurve = ChargeCurveFor(*context.learned, static_cast<int>(std::lround(target / full * 100)));
}

// A missing design energy counts as 0 here, whereas the sample's own field stays empty.
BatteryIdentity IdentityOf(const platform::BatteryDetails& details) {
  return {details.model, details.serial, Milli(details.energyDesignUwh).value_or(0)};
}

Sample SampleOf(const platform::BatteryDetails& details, const SampleContext& context) {
  Sample sample;
  sample.battery = IdentityOf(details);
  sample.time = context.time;
  sample.energyMwh = Milli(details.energyNowUwh);
  sample.fullMwh = Milli(details.energyFullUwh);
  sample.designMwh = Milli(details.energyDesignUwh);
  if (const std::optional<std::int64_t> power = Milli(details.powerUw)) {
    // Only "Discharging" makes the power negative; under any other status it keeps its sign.
    sample.powerMw = details.status == "Discharging" ? -*power : *power;
  }
  sample.status = details.status;
  sample.mains = context.mains;
  sample.profile = context.profile;
  sample.cycles = Signed(details.cycleCount);
  sample.endThreshold = Signed(details.endThreshold);
  sample.monotonicMs = context.monotonicMs;
  return sample;
}

}  // namespace history
