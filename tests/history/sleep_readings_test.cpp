// When the reading after a wake ends the sleep, and when the sleep is the
// gadget's own.

#include "history/SleepReadings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using history::SleepEnergy;

// Checks two decisions about a sleep that depend only on their arguments: whether a battery
// reading after the wake is already a new one, and whether a request made earlier explains the
// sleep. Both are table tests that probe a time limit at its exact edge and one millisecond beside
// it. No clock or file is involved, so the cases need no order.
const history::BatteryIdentity kFirst{"45N1001", "1", 57020};
const history::BatteryIdentity kSecond{"45N1001", "2", 57020};

TEST(SleepReadings, TheReadingAfterTheWakeIsFreshWhenItChangedOrLateEnough) {
  const std::vector<SleepEnergy> before{{kFirst, 40000, 50000}, {kSecond, 20000, 50000}};
  struct Case {
    const char* name;
    std::vector<SleepEnergy> now;
    std::int64_t ms;
    bool fresh;
  };
  // At 0 ms a changed energy or a changed set of batteries is enough: 20000 to 19990 in the second
  // battery makes the reading fresh, though the first stayed at 40000. A full energy going from
  // 50000 to 49000 does not count. Without a change, only the elapsed time decides, and the limit
  // itself already suffices.
  const Case cases[] = {
      {"unchanged at the wake", before, 0, false},
      {"unchanged just before the limit", before, history::kUnchangedAfterWakeMs - 1, false},
      {"unchanged at the limit", before, history::kUnchangedAfterWakeMs, true},
      {"one battery changed", {{kFirst, 40000, 50000}, {kSecond, 19990, 50000}}, 0, true},
      {"only the full energy changed", {{kFirst, 40000, 49000}, {kSecond, 20000, 50000}}, 0, false},
      {"an energy no longer told", {{kFirst, std::nullopt, 50000}, {kSecond, 20000, 50000}}, 0, true},
      {"a battery taken out", {{kFirst, 40000, 50000}}, 0, true},
      {"another battery in its place", {{kFirst, 40000, 50000}, {{"X", "3", 1}, 20000, 50000}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(history::FreshAfterWake(before, c.now, c.ms), c.fresh);
  }
}

TEST(SleepReadings, TheGadgetsOwnRequestCountsForTheSleepThatFollows) {
  constexpr std::int64_t kNow = 1'000'000;
  struct Case {
    std::optional<std::int64_t> request;
    bool own;
  };
  // The accepted range includes both ends, from kNow - kRequestCountsMs to kNow. A request later
  // than the sleep, even by 1 ms, is refused.
  const Case cases[] = {
      {std::nullopt, false},
      {kNow, true},
      {kNow - history::kRequestCountsMs, true},
      {kNow - history::kRequestCountsMs - 1, false},  // an old press, then the lid
      {kNow + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.value_or(-1));
    EXPECT_EQ(history::RequestedByGadget(c.request, kNow), c.own);
  }
}

}  // namespace
