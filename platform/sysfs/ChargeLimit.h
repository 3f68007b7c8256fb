#pragma once
// The charge limit a battery is held to: the kernel's
// charge_control_end_threshold, the per cent at which charging stops, on
// the notebooks whose firmware offers it. Read apart from the battery's
// reading, which has no field for it, and only when it matters.

#include <optional>
#include <string>

namespace platform {

// From the battery's power_supply directory; nothing when the battery has
// no such attribute or it holds no per cent from 1 to 100.
std::optional<int> ReadChargeEndThreshold(const std::string& supplyPath);

}  // namespace platform
