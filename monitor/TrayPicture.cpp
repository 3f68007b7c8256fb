/*
 * Picks the tray picture; when the charge has no step, the default result drops the charging mark
 * as well.
 */
#include "monitor/TrayPicture.h"

#include "battery/BatteryReading.h"
#include "resources/Icons.h"

namespace monitor {

TrayPicture TrayPictureOf(bool chargeIcon, double capacityPercent, std::uint32_t powerState) {
  const int step = ChargeIconStep(capacityPercent);
  if (!chargeIcon || step < 0) return {};
  return {step, (powerState & BATTERY_CHARGING) != 0};
}

}  // namespace monitor
