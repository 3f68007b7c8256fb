#pragma once
// The batteries' details (platform/sysfs/BatteryDetails.h) in the terms of
// the estimate (Wh and W) and of the history (samples in mWh and mW, a
// battery known by model, serial and design energy).

#include "history/Estimate.h"
#include "history/HistoryRecords.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

BatteryNow NowOf(const platform::BatteryDetails& details);
std::vector<BatteryNow> NowOf(const std::vector<platform::BatteryDetails>& batteries);

BatteryIdentity IdentityOf(const platform::BatteryDetails& details);

// What the sample does not learn from the battery itself.
struct SampleContext {
  std::int64_t time = 0;
  bool mains = false;
  std::string profile;
  std::optional<std::int64_t> monotonicMs;
};
Sample SampleOf(const platform::BatteryDetails& details, const SampleContext& context);

}  // namespace history
