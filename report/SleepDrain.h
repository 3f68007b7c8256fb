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

// The sleeps of one local week, from Monday: how many, how long in all, and
// the mean drain of those with one, weighed by their length.
struct SleepWeek {
  std::int64_t start = 0;  // Monday 00:00, local time
  int sleeps = 0;
  std::int64_t seconds = 0;  // of the sleeps whose end is known
  std::optional<double> drainMw;
  std::optional<double> drainPercentPerHour;
};
// sessions by start; the weeks oldest first.
std::vector<SleepWeek> SleepWeeks(const std::vector<SleepSession>& sessions);

}  // namespace report
