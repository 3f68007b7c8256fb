// What the tick shows, from what it sampled.

#include "monitor/TickValues.h"

#include "gauges/ColorRamps.h"
#include "rules/Rules.h"

#include <QCoreApplication>

#include <cmath>

namespace monitor {

// The comparison is strict: a share exactly at kOverloadAbove still takes its colour from the
// ramp.
gdi::COLORREF LoadColor(double share) { return share > kOverloadAbove ? kOverloadColor : LoadRamp(share); }

RestColours RestColoursOf(double remainingShare) {
  // RestValuesOf passes NaN when there is no share to show. NaN fails both comparisons below and
  // would reach the ramps, so both are taken at 0 instead.
  if (!std::isfinite(remainingShare)) return {DrainRamp(0.0), ChargeRamp(0.0)};
  const double used = 100.0 - remainingShare;
  return {used > kRestAbove ? kOverloadColor : DrainRamp(used),
          remainingShare > kRestAbove ? kFullColor : ChargeRamp(remainingShare)};
}

ChargeState ChargeStateOf(std::uint32_t powerState) {
  ChargeState state{QStringLiteral("-"), kIdleGrey, QString()};
  if (powerState & BATTERY_CHARGING)
    state = {QCoreApplication::translate("Lumivex", "充", "rate gauge caption"), ShiftColor(kFullColor, -48),
             ChargeWordOf(BATTERY_CHARGING)};
  // Not an else: with both bits set, discharging replaces charging. With neither, the grey dash
  // and the empty word stay.
  if (powerState & BATTERY_DISCHARGING) {
    state = {QCoreApplication::translate("Lumivex", "放", "rate gauge caption"), ShiftColor(kOverloadColor, -48),
             ChargeWordOf(BATTERY_DISCHARGING)};
  }
  return state;
}

namespace {

// Without a counter the load is 0; with one whose sample is missing or not finite, the gauge keeps
// the load it already shows.
double ProcessorLoad(const Samples& samples, double shownLoad) {
  if (!samples.processorCounter) return 0.0;
  const std::optional<double>& value = samples.processorValue;
  return value && std::isfinite(*value) ? *value : shownLoad;
}

BarValues MemoryValues(std::uint64_t total, std::uint64_t available) {
  // Unsigned subtraction would wrap if available exceeded total, so used is then 0.
  const std::uint64_t used = total >= available ? total - available : 0;
  // The share only picks the colour; the bar gets the amount itself. Total 8 with 2 available
  // gives used 6 and share 75.
  const double share = total == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(total) * 100.0;
  return {LoadColor(share), static_cast<double>(used)};
}

RestValues RestValuesOf(const BatteryReading& reading) {
  const bool known = reading.Capacity != BATTERY_UNKNOWN_CAPACITY &&
                     reading.FullChargedCapacity != BATTERY_UNKNOWN_CAPACITY;
  const double max = static_cast<double>(reading.FullChargedCapacity);
  const double value = static_cast<double>(reading.Capacity);
  // 30 of 40 gives 75; an unknown capacity or a full charge of 0 gives NaN rather than a division
  // by zero.
  const double remaining = known && max != 0.0 ? value * 100.0 / max : std::nan("");
  return {known, max, value, RestColoursOf(remaining)};
}

RateValues RateValuesOf(const ChargeState& charge, std::int32_t rate) {
  return {charge.caption, charge.face, rate != BATTERY_UNKNOWN_RATE, static_cast<double>(rate)};
}

}  // namespace

PanelValues PanelValuesOf(const Samples& samples, double shownLoad) {
  const BatteryReading& reading = samples.reading;
  const double load = ProcessorLoad(samples, shownLoad);
  const ChargeState charge = ChargeStateOf(reading.PowerState);
  const double percent = ChargePercent(reading, samples.charge);
  // An empty litPlan makes ApplyPanelValues leave the plan lamps as they are.
  return {.processor = {LoadColor(load), load},
          .memory = MemoryValues(samples.memoryTotal, samples.memoryAvailable),
          .litPlan = IsPlan(samples.plan) ? std::optional<PlanIndex>(samples.plan) : std::nullopt,
          .rest = RestValuesOf(reading),
          .rate = RateValuesOf(charge, reading.Rate),
          .chargePercent = percent,
          .chargeWord = charge.word,
          .tip = TipText(charge.word, percent, samples.plan)};
}

}  // namespace monitor
