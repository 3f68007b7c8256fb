// Time to empty and to full, over fixture histories: what the estimate
// shows after each observation, and how it moves.

#include "history/Estimate.h"
#include "battery/fixtures/SupplyTree.h"
#include "history/BatterySnapshot.h"
#include "platform/sysfs/BatteryClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using history::BatteryNow;
using history::EstimateInput;
using history::EstimateKind;

constexpr std::int64_t kStart = 1798761600;

BatteryNow Battery(const char* name, double energyWh, double fullWh, std::optional<double> powerW, const char* status,
                   std::optional<int> limit = std::nullopt) {
  return {name, energyWh, fullWh, powerW, status, limit};
}

// Observations at the given seconds after the start, each made by `at`;
// the estimate after the last.
history::Estimate Observe(const std::vector<std::int64_t>& seconds,
                          const std::function<EstimateInput(std::int64_t)>& at) {
  history::EstimateTrack track;
  EstimateInput input;
  for (const std::int64_t s : seconds) {
    input = at(s);
    input.now = kStart + s;
    track = history::AdvanceEstimate(track, input);
  }
  return history::EvaluateEstimate(track, input);
}

std::vector<std::int64_t> EverySecond(std::int64_t last) {
  std::vector<std::int64_t> seconds;
  for (std::int64_t s = 0; s <= last; ++s) seconds.push_back(s);
  return seconds;
}

EstimateInput Steady(std::vector<BatteryNow> batteries, bool mains) { return {0, mains, false, std::move(batteries)}; }

TEST(EstimateTest, SteadyStatesGiveTheirFigures) {
  struct Case {
    const char* name;
    EstimateInput input;
    std::int64_t after;  // seconds of the same observation, once a second
    EstimateKind kind;
    std::int64_t minutes;  // expected h:mm in minutes, when a figure
    bool toLimit;
  };
  const Case cases[] = {
      {"8 W from 30 Wh, settling", Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false), 9,
       EstimateKind::Estimating, 0, false},
      {"8 W from 30 Wh", Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false), 10, EstimateKind::ToEmpty, 225,
       false},
      {"to an 80 % limit from 30 of 45 Wh at 8 W", Steady({Battery("BAT0", 30, 45, 8, "Charging", 80)}, true), 10,
       EstimateKind::ToFull, 45, true},
      {"to full from 30 of 45 Wh at 8 W", Steady({Battery("BAT0", 30, 45, 8, "Charging")}, true), 10,
       EstimateKind::ToFull, 113, false},
      {"held at the limit", Steady({Battery("BAT0", 36, 45, 0, "Not charging", 80)}, true), 0,
       EstimateKind::PausedAtLimit, 0, false},
      {"held just below the limit", Steady({Battery("BAT0", 35.8, 45, 0, "Not charging", 80)}, true), 30,
       EstimateKind::PausedAtLimit, 0, false},
      {"not charging far below the limit", Steady({Battery("BAT0", 20, 45, 0, "Not charging", 80)}, true), 30,
       EstimateKind::NotCharging, 0, false},
      {"full on mains", Steady({Battery("BAT0", 45, 45, 0, "Full")}, true), 30, EstimateKind::Full, 0, false},
      {"two batteries draining",
       Steady({Battery("BAT0", 20, 45, 5, "Discharging"), Battery("BAT1", 10, 23, 3, "Discharging")}, false), 10,
       EstimateKind::ToEmpty, 225, false},
      {"the second battery's energy counted while it rests",
       Steady({Battery("BAT0", 20, 45, 8, "Discharging"), Battery("BAT1", 10, 23, 0, "Unknown")}, false), 10,
       EstimateKind::ToEmpty, 225, false},
      {"two limits",
       Steady({Battery("BAT0", 20, 40, 4, "Charging", 80), Battery("BAT1", 10, 20, 4, "Charging", 60)}, true), 10,
       EstimateKind::ToFull, 105, true},
      {"below 0.1 W", Steady({Battery("BAT0", 30, 45, 0.09, "Discharging")}, false), 30, EstimateKind::Estimating, 0,
       false},
      // Well within the 99 hours: only the floor keeps a trickle from
      // showing as a day and a half.
      {"below 0.1 W, a figure short of 99 h", Steady({Battery("BAT0", 3, 45, 0.09, "Discharging")}, false), 30,
       EstimateKind::Estimating, 0, false},
      {"beyond 99 h", Steady({Battery("BAT0", 100, 100, 1, "Discharging")}, false), 30, EstimateKind::Estimating, 0,
       false},
      {"just within 99 h", Steady({Battery("BAT0", 99, 100, 1, "Discharging")}, false), 30, EstimateKind::ToEmpty,
       99 * 60, false},
      {"no battery", Steady({}, false), 30, EstimateKind::NoBattery, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const history::Estimate e = Observe(EverySecond(c.after), [&](std::int64_t) { return c.input; });
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == EstimateKind::ToEmpty || c.kind == EstimateKind::ToFull) {
      EXPECT_EQ(std::llround(e.seconds / 60.0), c.minutes);
      EXPECT_EQ(e.toLimit, c.toLimit);
    }
  }
}

TEST(EstimateTest, EachBatteryHasItsLineWhenThereAreSeveral) {
  const auto one =
      Observe(EverySecond(10), [](std::int64_t) { return Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false); });
  EXPECT_TRUE(one.lines.empty());
  const auto two = Observe(EverySecond(10), [](std::int64_t) {
    return Steady({Battery("BAT0", 20, 40, 5, "Discharging"), Battery("BAT1", 10, 20, 3, "Discharging")}, false);
  });
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[1].name, "BAT1");
  EXPECT_DOUBLE_EQ(*two.lines[1].percent, 50.0);
  EXPECT_DOUBLE_EQ(*two.lines[1].rateW, -3.0);
  EXPECT_DOUBLE_EQ(*two.rateW, -8.0);
}

// The drain jumps between 6 and 12 W every 3 s, the energy following it,
// observed every 5 s as the gadget does: once a figure shows, it moves by
// less than a tenth a minute.
TEST(EstimateTest, AJumpyDrainGivesAFigureThatMovesSlowly) {
  std::vector<std::int64_t> seconds;
  for (std::int64_t s = 0; s <= 1800; s += 5) seconds.push_back(s);
  const auto powerAt = [](std::int64_t s) { return (s / 3) % 2 == 0 ? 6.0 : 12.0; };
  const auto energyAt = [&](std::int64_t s) {
    double wh = 30.0;
    for (std::int64_t t = 0; t < s; ++t) wh -= powerAt(t) / 3600.0;
    return wh;
  };
  history::EstimateTrack track;
  std::vector<std::pair<std::int64_t, double>> figures;
  for (const std::int64_t s : seconds) {
    const EstimateInput input{kStart + s, false, false, {Battery("BAT0", energyAt(s), 45, powerAt(s), "Discharging")}};
    track = history::AdvanceEstimate(track, input);
    const history::Estimate e = history::EvaluateEstimate(track, input);
    if (e.kind == EstimateKind::ToEmpty) figures.emplace_back(s, static_cast<double>(e.seconds));
  }
  ASSERT_GT(figures.size(), 300u);
  for (std::size_t i = 12; i < figures.size(); ++i) {
    ASSERT_EQ(figures[i].first - figures[i - 12].first, 60);
    const double change = std::fabs(figures[i].second - figures[i - 12].second) / figures[i - 12].second;
    EXPECT_LT(change, 0.10) << "at " << figures[i].first << " s";
  }
  // And it settles on the truth: what is left at 9 W on average.
  const double left = energyAt(1800) / 9.0;
  EXPECT_NEAR(figures.back().second / 3600.0, left, left * 0.05);
}

// After a resume, and after the power source changes, the old rate is
// forgotten: a few seconds of "estimating", then the new rate alone.
TEST(EstimateTest, AResumeOrAChangeOfSourceStartsAfresh) {
  struct Case {
    const char* name;
    bool resumed;
    bool mainsAfter;
    const char* statusAfter;
    EstimateKind kind;
    std::int64_t minutes;
  };
  const Case cases[] = {
      {"resume", true, false, "Discharging", EstimateKind::ToEmpty, 450},
      {"mains plugged", false, true, "Charging", EstimateKind::ToFull, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> seconds = EverySecond(600);
    // The machine slept for six hours; the first tick after it.
    const std::int64_t back = 600 + (c.resumed ? 6 * 3600 : 1);
    for (std::int64_t s = back; s <= back + 12; ++s) seconds.push_back(s);
    const auto input = [&](std::int64_t s) {
      if (s < back) return Steady({Battery("BAT0", 30, 60, 8, "Discharging")}, false);
      EstimateInput after = Steady({Battery("BAT0", 30, 60, 4, c.statusAfter)}, c.mainsAfter);
      after.resumed = c.resumed && s == back;
      return after;
    };
    std::vector<std::int64_t> settling(seconds.begin(), seconds.end() - 4);
    EXPECT_EQ(Observe(settling, input).kind, EstimateKind::Estimating);
    const history::Estimate e = Observe(seconds, input);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(std::llround(e.seconds / 60.0), c.minutes);
  }
}

// Where the kernel gives no rate, or one the energy does not bear out, the
// energy change over the last minutes decides.
TEST(EstimateTest, TheEnergyChangeStandsInForAMissingOrWrongRate) {
  struct Case {
    const char* name;
    std::optional<double> reported;
  };
  const Case cases[] = {{"no rate", std::nullopt}, {"a rate four times too high", 32.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto drain = [&](std::int64_t s) {
      return Steady({Battery("BAT0", 30.0 + 8.0 * 200 / 3600.0 - 8.0 * s / 3600.0, 45, c.reported, "Discharging")},
                    false);
    };
    if (!c.reported) {
      EXPECT_EQ(Observe(EverySecond(100), drain).kind, EstimateKind::Estimating);
    }
    const history::Estimate e = Observe(EverySecond(200), drain);
    ASSERT_EQ(e.kind, EstimateKind::ToEmpty);
    EXPECT_NEAR(*e.rateW, -8.0, 0.01);
    EXPECT_NEAR(e.seconds / 60.0, 225.0, 1.0);
  }
}

// The energy of a discharging battery steps up (the gauge recalibrated):
// the change of energy then points the other way from the kernel's state,
// which the figure follows, whether observed every few seconds (the panel)
// or every minute (the report's samples).
TEST(EstimateTest, AStepOfTheEnergyDoesNotTurnTheFigureAgainstTheKernelsState) {
  struct Case {
    const char* name;
    std::int64_t every;
    const char* status;
    double signedW;  // the energy's change apart from the step
    EstimateKind kind;
  };
  const Case cases[] = {
      {"discharging, observed every 5 s", 5, "Discharging", -9.0, EstimateKind::ToEmpty},
      {"discharging, a sample a minute", 60, "Discharging", -9.0, EstimateKind::ToEmpty},
      {"charging after a step down, a sample a minute", 60, "Charging", 20.0, EstimateKind::ToFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten minutes steady, then 4 Wh the other way at once; five minutes on.
    const double step = c.signedW < 0 ? 4.0 : -4.0;
    const auto at = [&](std::int64_t s) {
      const double energy = 30.0 + c.signedW * s / 3600.0 + (s >= 600 ? step : 0.0);
      return Steady({Battery("BAT0", energy, 50, std::fabs(c.signedW), c.status)}, c.signedW > 0);
    };
    std::vector<std::int64_t> seconds;
    for (std::int64_t s = 0; s <= 900; s += c.every) seconds.push_back(s);
    const history::Estimate e = Observe(seconds, at);
    EXPECT_EQ(e.kind, c.kind);
    ASSERT_TRUE(e.rateW);
    EXPECT_EQ(*e.rateW < 0, c.signedW < 0);
  }
}

// A battery that counts charge is turned into energy at its design voltage
// on the way from the kernel's files.
TEST(EstimateTest, AChargeOnlyBatteryIsCountedInEnergy) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::ChargeBattery());
  tree.Add("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"status", "Charging"}}));
  tree.Add("AC", batterytest::Mains(true));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(batteries.EnumerateInterfaces());
  ASSERT_EQ(details.size(), 2u);
  EXPECT_TRUE(details[0].fromCharge);
  // 2.25 Ah and 4.5 Ah at 11.1 V; 1.5 A at 12 V.
  EXPECT_EQ(details[0].energyNowUwh, 24975000u);
  EXPECT_EQ(details[0].energyFullUwh, 49950000u);
  EXPECT_EQ(details[0].powerUw, 18000000u);
  const auto e = Observe(EverySecond(10), [&](std::int64_t) { return Steady(history::NowOf(details), true); });
  ASSERT_EQ(e.kind, EstimateKind::ToFull);
  // (49.95 - 24.975 + 50.16 - 37.62) Wh at (18 + 8.514) W.
  EXPECT_NEAR(e.seconds, (49.95 - 24.975 + 50.16 - 37.62) / 26.514 * 3600, 1.0);
}

}  // namespace
