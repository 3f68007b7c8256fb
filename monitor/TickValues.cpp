// The tick's values, as functions of the sampled values.

#include "monitor/TickValues.h"

#include "gauges/ColorRamps.h"
#include "rules/Rules.h"

#include <cmath>

namespace tick {

gdi::COLORREF LoadColor(double share) { return share > kOverloadAbove ? kOverloadColor : LoadRamp(share); }

RestColours RestColoursOf(double remainingShare) {
  if (!std::isfinite(remainingShare)) return {DrainRamp(0.0), ChargeRamp(0.0)};
  const double used = 100.0 - remainingShare;
  return {used > kRestAbove ? kOverloadColor : DrainRamp(used),
          remainingShare > kRestAbove ? kFullColor : ChargeRamp(remainingShare)};
}

ChargeState ChargeStateOf(std::uint32_t powerState) {
  ChargeState state{QStringLiteral("-"), kIdleGrey, QString()};
  if (powerState & BATTERY_CHARGING) state = {QStringLiteral("充"), ShiftColor(kFullColor, -48), QStringLiteral("充")};
  if (powerState & BATTERY_DISCHARGING) {
    state = {QStringLiteral("放"), ShiftColor(kOverloadColor, -48), QStringLiteral("放")};
  }
  return state;
}

double ChargePercent(const BatteryReading& reading) {
  if (reading.FullChargedCapacity == 0 || reading.FullChargedCapacity == BATTERY_UNKNOWN_CAPACITY ||
      reading.Capacity == BATTERY_UNKNOWN_CAPACITY) {
    return -1.0;
  }
  // Multiplied first, so that a whole per cent comes out whole (57000 of
  // 100000 mWh is 57, not 56.99999999999999).
  return static_cast<double>(reading.Capacity) * 100.0 / static_cast<double>(reading.FullChargedCapacity);
}

QString TipText(const QString& word, double capacityPercent, PlanIndex plan) {
  return word + QLatin1Char(' ') + PercentText(capacityPercent) + QStringLiteral(" , ") + PlanName(plan);
}

}  // namespace tick
