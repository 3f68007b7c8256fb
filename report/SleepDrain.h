#pragma once
// What each sleep cost the batteries: its length, the energy of all
// batteries together before and after, and the mean drain in mW and in per
// cent of the full energy per hour. A sleep with mains online at either end
// is kept but has no drain; so has one whose end is not known, whose clock
// ran backwards, or whose batteries differ or lack an energy at one end.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace report {

struct SleepSession {
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
  std::optional<std::int64_t> durationSeconds;
  std::optional<std::int64_t> energyBeforeMwh;
  std::optional<std::int64_t> energyAfterMwh;
  std::optional<double> drainMw;
  std::optional<double> drainPercentPerHour;  // of the full energy before
  bool onMains = false;
  bool requestedByGadget = false;
};

SleepSession SessionOf(const history::SleepRow& row);
std::vector<SleepSession> SleepSessions(const std::vector<history::SleepRow>& rows);

}  // namespace report
