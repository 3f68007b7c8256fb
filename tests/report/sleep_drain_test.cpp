// What each sleep cost, from sleeps written by the real store and read back
// by the real loader.

#include "ReportFixture.h"
#include "report/SleepDrain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace reportfixture;

constexpr std::int64_t kHour = 3600;
// Ten hours into the history, so that the sleep whose end lies an hour before its start still
// falls inside the window loaded below, which begins at kT0.
constexpr std::int64_t kStart = kT0 + 10 * kHour;

// An identity different from Bat(), for sleeps that hold the energies of two batteries at once.
history::BatteryIdentity Second() { return {"L20M2PF0", "777", 51000}; }

// Either figure may be nullopt, for a battery whose energy or full energy is not known. The
// default full energy of 50000 mWh makes the percentages easy to follow: 500 mWh is one per cent.
history::SleepEnergy At(std::optional<std::int64_t> energy, std::optional<std::int64_t> full = 50000,
                        history::BatteryIdentity battery = Bat()) {
  return {battery, energy, full};
}

// One sleep as it is written, and the figures expected back. A nullopt means that the figure must
// be absent; a zero in its place would fail.
struct Case {
  const char* name;
  history::SleepStart start;
  std::optional<history::SleepEnd> end;
  std::optional<std::int64_t> duration;
  std::optional<std::int64_t> before, after;
  std::optional<double> drainMw, percentPerHour;
  bool onMains;
};

TEST(SleepDrain, FiguresOfEachSleep) {
  // The drain is energy lost over hours slept: 1000 mWh in 6 h is 166.7 mW, or 0.333 % of 50000
  // mWh an hour. Two batteries are summed first: 50000 - 48500 = 1500 mWh in 5 h is 300 mW, set
  // against 50000 + 40000 mWh of full energy. With one battery taken out, the sums 50000 and 29900
  // would pass its whole charge off as drain, so there is no figure. Mains at either end of the
  // sleep also leaves none.
  const Case cases[] = {
      {"6 h losing 1 Wh",
       {kStart, false, true, {At(40000)}},
       history::SleepEnd{kStart + 6 * kHour, kStart, false, {At(39000)}},
       6 * kHour,
       40000,
       39000,
       1000.0 / 6,
       1000.0 / 6 / 50000 * 100,
       false},
      {"on mains at the start: kept, no drain",
       {kStart, true, false, {At(40000)}},
       history::SleepEnd{kStart + 6 * kHour, kStart, false, {At(39000)}},
       6 * kHour,
       40000,
       39000,
       std::nullopt,
       std::nullopt,
       true},
      {"on mains at the end",
       {kStart, false, false, {At(40000)}},
       history::SleepEnd{kStart + 2 * kHour, kStart, true, {At(45000)}},
       2 * kHour,
       40000,
       45000,
       std::nullopt,
       std::nullopt,
       true},
      {"two batteries: sums over sums",
       {kStart, false, false, {At(30000, 50000), At(20000, 40000, Second())}},
       history::SleepEnd{kStart + 5 * kHour, kStart, false, {At(29000, 50000), At(19500, 40000, Second())}},
       5 * kHour,
       50000,
       48500,
       300.0,
       300.0 / 90000 * 100,
       false},
      {"never woken as far as the history knows",
       {kStart, false, false, {At(40000)}},
       std::nullopt,
       std::nullopt,
       40000,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false},
      {"the clock set back during the sleep",
       {kStart, false, false, {At(40000)}},
       history::SleepEnd{kStart - kHour, kStart, false, {At(39000)}},
       std::nullopt,
       40000,
       39000,
       std::nullopt,
       std::nullopt,
       false},
      {"a battery taken out during the sleep",
       {kStart, false, false, {At(30000), At(20000, 40000, Second())}},
       history::SleepEnd{kStart + kHour, kStart, false, {At(29900)}},
       kHour,
       50000,
       29900,
       std::nullopt,
       std::nullopt,
       false},
      {"an energy the kernel did not tell",
       {kStart, false, false, {At(std::nullopt)}},
       history::SleepEnd{kStart + kHour, kStart, false, {At(39000)}},
       kHour,
       std::nullopt,
       39000,
       std::nullopt,
       std::nullopt,
       false},
      {"no full energy: mW without per cent",
       {kStart, false, false, {At(40000, std::nullopt)}},
       history::SleepEnd{kStart + 2 * kHour, kStart, false, {At(39000, std::nullopt)}},
       2 * kHour,
       40000,
       39000,
       500.0,
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new history for each case, so that the single session found below can only be its own.
    Fixture fixture;
    fixture.Write({c.start});
    // Without an end record the sleep stays open, yet it must still come back as a session.
    if (c.end) fixture.Write({*c.end});
    const std::vector<report::SleepSession> sessions = report::SleepSessions(fixture.Load(kT0, kT0 + 30 * kDay).sleeps);
    ASSERT_EQ(sessions.size(), 1u);
    const report::SleepSession& s = sessions[0];
    EXPECT_EQ(s.start, kStart);
    // The end is reported as recorded even when it lies before the start; only the duration and
    // the drain are then unknown.
    EXPECT_EQ(s.end, c.end ? std::optional<std::int64_t>(c.end->time) : std::nullopt);
    EXPECT_EQ(s.durationSeconds, c.duration);
    EXPECT_EQ(s.energyBeforeMwh, c.before);
    EXPECT_EQ(s.energyAfterMwh, c.after);
    // Both sides must agree on whether there is a figure before either is dereferenced. A failed
    // ASSERT leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(s.drainMw.has_value(), c.drainMw.has_value());
    if (c.drainMw) {
      EXPECT_NEAR(*s.drainMw, *c.drainMw, 1e-6);
    }
    ASSERT_EQ(s.drainPercentPerHour.has_value(), c.percentPerHour.has_value());
    if (c.percentPerHour) {
      EXPECT_NEAR(*s.drainPercentPerHour, *c.percentPerHour, 1e-9);
    }
    EXPECT_EQ(s.onMains, c.onMains);
    EXPECT_EQ(s.requestedByGadget, c.start.requestedByGadget);
  }
}

}  // namespace
