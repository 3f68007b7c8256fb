#pragma once
// The charge limit a battery is held to: the kernel's
// charge_control_end_threshold, the per cent at which charging stops, on
// the notebooks whose firmware offers it.

#include "platform/sysfs/BatteryDetails.h"

#include <optional>

namespace platform {

// Nothing when the battery has no such attribute or it holds no per cent
// from 1 to 100.
std::optional<int> ChargeEndThreshold(const BatteryDetails& battery);

}  // namespace platform
