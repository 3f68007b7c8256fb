/*
 * Decides from the arguments alone; callers hold all state between calls. NextPrune therefore
 * returns the clock to pass in next time, even when nothing is to be pruned.
 */
#include "history/HistoryDecisions.h"

#include <algorithm>

namespace history {

bool SampleDue(std::optional<std::int64_t> lastSample, std::int64_t now, bool stateChanged) {
  // Without the test for a clock set back, no timed sample would come until the old time was
  // passed again.
  if (!lastSample || stateChanged || now < *lastSample) return true;
  return now - *lastSample >= kSampleEverySeconds;
}

std::string ProfileChanger(const std::optional<ProfileRequest>& request, const std::string& profile, std::int64_t now) {
  if (request && request->profile == profile && now >= request->time && now - request->time <= kRequestAnswerSeconds)
    return request->by;
  return changers::kOutside;
}

std::vector<Event> BatteryEvents(const std::vector<BatterySeen>& before, const std::vector<BatterySeen>& after,
                                 std::int64_t now) {
  std::vector<Event> events;
  const auto missingFrom = [](const std::vector<BatterySeen>& list, const BatterySeen& battery) {
    return std::find(list.begin(), list.end(), battery) == list.end();
  };
  for (const BatterySeen& gone : before) {
    if (missingFrom(after, gone)) events.push_back({now, events::kBatteryRemoved, gone.name, gone.identity});
  }
  for (const BatterySeen& added : after) {
    if (missingFrom(before, added)) events.push_back({now, events::kBatteryAdded, added.name, added.identity});
  }
  return events;
}

PruneStep NextPrune(const PruneClock& clock, std::int64_t wall, std::int64_t monotonicMs) {
  constexpr std::int64_t kMsPerSecond = 1000;
  PruneStep step{std::nullopt, clock};
  bool trusted = true;
  if (clock.lastWall && clock.lastMonotonicMs) {
    const std::int64_t elapsedMs = monotonicMs - *clock.lastMonotonicMs;
    // Returns the clock untouched, so the hour still runs from the last real look.
    if (elapsedMs >= 0 && elapsedMs < kPruneEverySeconds * kMsPerSecond) return step;
    // If the wall clock moved 3700 s while the monotonic one moved 3600 s, the drift is 100 s,
    // beyond the slack.
    const std::int64_t driftMs = (wall - *clock.lastWall) * kMsPerSecond - elapsedMs;
    trusted = elapsedMs >= 0 && driftMs <= kPruneClockSlackSeconds * kMsPerSecond &&
              driftMs >= -kPruneClockSlackSeconds * kMsPerSecond;
  }
  // Stored even when the look is skipped, so the next one compares with the clocks as they are
  // now.
  step.clock.lastWall = wall;
  step.clock.lastMonotonicMs = monotonicMs;
  if (!trusted) return step;
  step.now = clock.prunedTo ? std::min(wall, *clock.prunedTo + kPruneStepSeconds) : wall;
  step.clock.prunedTo = step.now;
  return step;
}

}  // namespace history
