#pragma once
// When the gadget records and what: a sample every minute and at every
// change of charge state or power source; events for mains plugged and
// unplugged, batteries added and removed, and power profile changes, each
// with who made it (a rule or a button of this gadget, asked for shortly
// before, or someone outside); and by which time the writer thins the
// history out. Pure functions of what the tick and the writer have seen.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

inline constexpr std::int64_t kSampleEverySeconds = 60;
// A profile seen this soon after this gadget asked for it was its doing.
inline constexpr std::int64_t kRequestAnswerSeconds = 10;

// A timed sample is due, or the state changed; a clock set back starts the
// minute again.
bool SampleDue(std::optional<std::int64_t> lastSample, std::int64_t now, bool stateChanged);

// What this gadget last asked the profile to become.
struct ProfileRequest {
  std::string profile;
  std::string by;  // changers::kRule or changers::kButton
  std::int64_t time = 0;
};
// Who made the profile `profile`, seen at `now`.
std::string ProfileChanger(const std::optional<ProfileRequest>& request, const std::string& profile, std::int64_t now);

struct BatterySeen {
  std::string name;
  BatteryIdentity identity;
  bool operator==(const BatterySeen&) const = default;
};
// The batteries that came and went between two looks.
std::vector<Event> BatteryEvents(const std::vector<BatterySeen>& before, const std::vector<BatterySeen>& after,
                                 std::int64_t now);

// The writer looks at the time to thin the history out by once an hour of
// the monotonic clock, at its newest sample.
inline constexpr std::int64_t kPruneEverySeconds = 3600;
// Within this, the wall clock kept pace with the monotonic one between two
// looks (whole seconds, time synchronisation's small steps).
inline constexpr std::int64_t kPruneClockSlackSeconds = 60;
// The furthest one pruning goes beyond the time of the one before.
inline constexpr std::int64_t kPruneStepSeconds = 86400;

// What the writer remembers between two looks.
struct PruneClock {
  // The time the history was last thinned out by; at opening, the time of
  // its newest sample.
  std::optional<std::int64_t> prunedTo;
  // The sample's clocks at the last look; nothing before the first.
  std::optional<std::int64_t> lastWall;
  std::optional<std::int64_t> lastMonotonicMs;
};

struct PruneStep {
  std::optional<std::int64_t> now;  // thin out by this time; nothing: not this time
  PruneClock clock;                 // to remember until the next look
};

// Whether to thin the history out at a sample taken at wall (UTC seconds)
// and monotonicMs, and by which time. Pruning deletes for good what it
// takes for old, so it follows the wall clock only where that clock is
// trusted: at the first look of a session, and at a look where it has
// kept pace with the monotonic clock since the last one. A clock set ahead
// or back, or a sleep (the monotonic clock stands still in it), skips one
// look. Even a trusted time takes the history at most a day beyond the
// pruning before; a time earlier than that prunes only what that pruning
// already took.
PruneStep NextPrune(const PruneClock& clock, std::int64_t wall, std::int64_t monotonicMs);

}  // namespace history
