/*
 * Turns a tick's battery and plan readings into charge word, percentage, tooltip and plan track,
 * keeping no state: the previous track comes in as an argument.
 */
#include "monitor/model/TickFigures.h"

#include "battery/Percent.h"
#include "rules/Rules.h"

#include <QCoreApplication>

namespace monitor {

QString ChargeWordOf(std::uint32_t powerState) {
  if (powerState & BATTERY_DISCHARGING) return QCoreApplication::translate("Lumivex", "放", "charge state");
  if (powerState & BATTERY_CHARGING) return QCoreApplication::translate("Lumivex", "充", "charge state");
  return {};
}

double ChargePercent(const BatteryReading& reading) {
  if (reading.FullChargedCapacity == 0 || reading.FullChargedCapacity == BATTERY_UNKNOWN_CAPACITY ||
      reading.Capacity == BATTERY_UNKNOWN_CAPACITY) {
    return -1.0;
  }
  return PercentOf(reading.Capacity, reading.FullChargedCapacity);
}

double ChargePercent(const BatteryReading& reading, const std::optional<platform::ChargeUnits>& charge) {
  // Without a usable full charge the reading's own figures decide, and may still give -1.
  if (!charge || charge->full == 0) return ChargePercent(reading);
  return PercentOf(charge->now, charge->full);
}

QString TipText(const QString& word, double capacityPercent, PlanIndex plan) {
  return word + QLatin1Char(' ') + PercentText(capacityPercent) + AfterPercent() + PlanName(plan);
}

PlanTrack NextPlanTrack(const PlanTrack& last, std::optional<PlanIndex> active) {
  if (!active) return {kPlanNone, kPlanNone, last.known, last.told};
  // Previous comes from last.told, not last.current: after plan A, an unreadable tick and plan B,
  // it is A, though last.current is none.
  PlanTrack next{*active, last.told, last.known, *active};
  // At the first plan read, told is still none; copying current leaves no difference to see.
  if (!next.known && next.previous == kPlanNone) next.previous = next.current;
  if (next.current != kPlanNone) next.known = true;
  return next;
}

}  // namespace monitor
