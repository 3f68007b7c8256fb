/*
 * Passes the battery's raw stop threshold on as an int, treating a missing value, 0 and anything
 * above 100 alike as no limit.
 */
#include "platform/sysfs/ChargeLimit.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::uint64_t kMaxPercent = 100;

}  // namespace

std::optional<int> ChargeEndThreshold(const BatteryDetails& battery) {
  const std::optional<std::uint64_t>& value = battery.endThreshold;
  if (!value || *value == 0 || *value > kMaxPercent) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace platform
