/*
 * Turns the peripherals' charge figures into finished gauge rows, with text, clamped per cent and
 * colours, for the window to copy onto its controls.
 */
#include "monitor/DeviceColumn.h"

#include "gauges/ColorRamps.h"
#include "monitor/TickValues.h"
#include "rules/Rules.h"

#include <algorithm>
#include <cmath>

namespace monitor {
namespace {

constexpr double kFullPercent = 100.0;

DeviceGauge GaugeOf(const DeviceCharge& device) {
  const double percent = std::clamp(device.percent, 0.0, kFullPercent);
  // The comparison is strict: 19.9 takes the discharge face, 20.0 keeps the usual one.
  const gdi::COLORREF face = percent < kDeviceLowFaceBelow ? ChargeStateOf(BATTERY_DISCHARGING).face : kGaugeFaceColor;
  QString tip = device.caption + QLatin1Char(' ') + PercentText(percent);
  if (!device.model.isEmpty()) tip += AfterPercent() + device.model;
  return {device.caption, tip, percent, face, RestColoursOf(percent).bar};
}

}  // namespace

DeviceColumn DeviceColumnOf(const std::vector<DeviceCharge>& peripherals) {
  DeviceColumn column;
  column.active = !peripherals.empty();
  for (const DeviceCharge& device : peripherals) {
    // Further peripherals are dropped: ApplyDeviceColumn indexes a fixed array of kDeviceRows
    // gauges by row.
    if (column.rows.size() == kDeviceRows) break;
    column.rows.push_back(GaugeOf(device));
  }
  return column;
}

}  // namespace monitor
