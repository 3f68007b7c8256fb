#pragma once
// What the DEVICE zone shows: one bar gauge per peripheral battery that the
// power service knows (mouse, keyboard, headset, phone, ...), as many as
// the collapsed column holds, and whether its tab works at all. The
// notebook's own batteries and mains are the battery gauges' and are left
// out. Pure functions of the service's device list.

#include "gauges/Gdi.h"
#include "monitor/PanelLayout.h"
#include "monitor/model/Peripherals.h"
#include "platform/dbus/UPowerDevices.h"
#include "rules/Alerts.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace monitor {

// The rows under the DEVICE tab: as many as the window's collapsed height
// holds (the fourth ends at the bottom of the power column).
inline constexpr std::size_t kDeviceRows = kDeviceGaugeRows;
// Below this per cent a peripheral's gauge takes the discharge colour.
inline constexpr double kDeviceLowFaceBelow = 20.0;

struct DeviceGauge {
  QString caption;
  // The whole story for the pointer: kind, per cent with its sign, model.
  QString tip;
  double percent = 0.0;
  gdi::COLORREF face = 0;
  gdi::COLORREF bar = 0;
  bool operator==(const DeviceGauge&) const = default;
};

struct DeviceColumn {
  std::vector<DeviceGauge> rows;  // at most kDeviceRows
  // At least one peripheral: the tab opens and closes its zone.
  bool active = false;
  bool operator==(const DeviceColumn&) const = default;
};
DeviceColumn DeviceColumnOf(const std::vector<DeviceCharge>& peripherals);

}  // namespace monitor
