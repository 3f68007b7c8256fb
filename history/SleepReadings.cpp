/*
 * Reduces battery details to the identity and energies kept for a sleep, and compares such lists
 * or monotonic times to judge a wake reading or a sleep request.
 */
#include "history/SleepReadings.h"

#include "history/BatterySnapshot.h"

#include <algorithm>

namespace history {

std::vector<SleepEnergy> SleepEnergiesOf(const std::vector<platform::BatteryDetails>& batteries) {
  std::vector<SleepEnergy> energies;
  energies.reserve(batteries.size());
  for (const platform::BatteryDetails& details : batteries) {
    const Sample sample = SampleOf(details, {});
    energies.push_back({sample.battery, sample.energyMwh, sample.fullMwh});
  }
  return energies;
}

bool FreshAfterWake(const std::vector<SleepEnergy>& before, const std::vector<SleepEnergy>& now,
                    std::int64_t msSinceWake) {
  if (msSinceWake >= kUnchangedAfterWakeMs) return true;
  if (before.size() != now.size()) return true;
  for (const SleepEnergy& n : now) {
    // Matched by battery, not by position: with equal counts, a swapped battery still shows up as
    // one without a match.
    const auto same =
        std::find_if(before.begin(), before.end(), [&](const SleepEnergy& b) { return b.battery == n.battery; });
    if (same == before.end() || same->energyMwh != n.energyMwh) return true;
  }
  return false;
}

bool RequestedByGadget(std::optional<std::int64_t> requestMs, std::int64_t nowMs) {
  // A request sent at 1000 counts from 1000 up to and including 61000.
  return requestMs && nowMs >= *requestMs && nowMs - *requestMs <= kRequestCountsMs;
}

}  // namespace history
