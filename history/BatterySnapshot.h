#pragma once
// The batteries' details (platform/sysfs/BatteryDetails.h) in the terms of
// the estimate (Wh and W) and of the history (samples in mWh and mW, a
// battery known by model, serial and design energy).

#include "history/Estimate.h"
#include "history/EstimateHistory.h"
#include "history/HistoryRecords.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

BatteryNow NowOf(const platform::BatteryDetails& details);
std::vector<BatteryNow> NowOf(const std::vector<platform::BatteryDetails>& batteries);

// What the estimate takes beside the batteries: the user's critical level,
// and what the history taught it with the profile and the local hour now.
struct EstimateContext {
  int criticalPercent = 0;
  const EstimateHistory* learned = nullptr;
  std::string profile;
  int hour = 0;
};
EstimateInput EstimateInputOf(std::int64_t now, bool mains, bool resumed,
                              const std::vector<platform::BatteryDetails>& batteries, const EstimateContext& context);
// The critical level and what the history taught, for the batteries of the
// input (the typical power now, the earlier charges to their target).
void ApplyContext(EstimateInput& input, const EstimateContext& context);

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
