#pragma once
// The readings that begin and end a sleep: every battery's energy, when a
// reading after the wake counts as fresh (the kernel may report the energy
// of before the sleep for a while after the wake), and whether the gadget
// itself asked for the sleep. Pure.

#include "history/HistoryRecords.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace history {

// An unchanged reading is taken as it is this long after the wake.
inline constexpr std::int64_t kUnchangedAfterWakeMs = 15000;
// The gadget's own request for a sleep counts for a sleep told this long
// after it was sent (logind tells of the sleep before it answers).
inline constexpr std::int64_t kRequestCountsMs = 60000;

std::vector<SleepEnergy> SleepEnergiesOf(const std::vector<platform::BatteryDetails>& batteries);

// Whether the reading `now`, taken msSinceWake after the wake, is the one
// that ends the sleep: a battery's energy differs from before the sleep, a
// battery came or went, or long enough has passed.
bool FreshAfterWake(const std::vector<SleepEnergy>& before, const std::vector<SleepEnergy>& now,
                    std::int64_t msSinceWake);

// requestMs: the monotonic time the gadget's last sleep request went out,
// while it was not refused.
bool RequestedByGadget(std::optional<std::int64_t> requestMs, std::int64_t nowMs);

}  // namespace history
