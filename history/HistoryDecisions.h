#pragma once
// When the gadget records and what: a sample every minute and at every
// change of charge state or power source; events for mains plugged and
// unplugged, batteries added and removed, and power profile changes, each
// with who made it (a rule or a button of this gadget, asked for shortly
// before, or someone outside). Pure functions of what the tick has seen.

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

}  // namespace history
