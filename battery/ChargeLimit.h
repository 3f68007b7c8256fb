#pragma once
// The charge limit in force and whether the gadget can switch it: UPower's
// (1.90 and later: its thresholds, from its configuration, turned on or off
// by the user) where it offers one for the machine's batteries, else what
// the kernel's charge_control_start/end_threshold hold. Pure.

#include "platform/dbus/UPowerDevices.h"
#include "platform/sysfs/BatteryDetails.h"

#include <QString>

#include <optional>
#include <vector>

enum class ChargeLimitSource { None, UPower, Kernel };

struct ChargeLimitNow {
  ChargeLimitSource source = ChargeLimitSource::None;
  // UPower offers the switch: the devices to turn on or off together.
  std::vector<QString> switchable;
  bool on = false;
  std::optional<int> start;  // per cent below which charging starts again
  std::optional<int> end;    // per cent at which it stops

  bool Switchable() const { return !switchable.empty(); }
  bool operator==(const ChargeLimitNow&) const = default;
};

// UPower's batteries of the machine that support the limit decide it (on
// when every one of them has it on, the thresholds of the first); without
// any, the first battery of the kernel's with an end threshold below 100.
ChargeLimitNow ChargeLimitOf(const std::vector<platform::UPowerDevice>& devices,
                             const std::vector<platform::BatteryDetails>& batteries);

// "75–80", "80" without a start (or one of 0, which starts charging at
// once); empty without an end. The text adds the unit: "75–80 %".
QString ChargeLimitFigures(const ChargeLimitNow& limit);
QString ChargeLimitRangeText(const ChargeLimitNow& limit);
