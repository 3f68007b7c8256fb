#pragma once
// The window's part in the sleep sessions: the session under way, from the
// reading taken when logind told of the sleep to the first fresh reading
// after the wake, and the last one ended, for the battery list.

#include "history/HistoryRecords.h"
#include "power/PowerDown.h"
#include "report/SleepDrain.h"

#include <cstdint>
#include <optional>

namespace monitor {

enum class SleepPhase {
  Awake,   // no sleep under way
  Asleep,  // the start is recorded; the wake is awaited
  Woken,   // awake again; waiting for a fresh reading
};

struct SleepTrack {
  SleepPhase phase = SleepPhase::Awake;
  history::SleepStart start;
  ClockReading startClocks{};
  std::int64_t wokeMs = 0;  // monotonic
  // When the gadget's own sleep or hibernation request went out, while not
  // refused.
  std::optional<std::int64_t> requestMs;
  std::optional<report::SleepSession> last;
};

}  // namespace monitor
