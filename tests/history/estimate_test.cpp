// Time to empty and to full, over fixture histories: what the estimate
// shows after each observation, and how it moves.

#include "history/Estimate.h"
#include "battery/fixtures/SupplyTree.h"
#include "history/BatterySnapshot.h"
#include "platform/sysfs/BatteryClass.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::int64_t> Every(std::int64_t step, std::int64_t last, std::int64_t first = 0) {
  std::vector<std::int64_t> seconds;
  for (std::int64_t s = first; s <= last; s += step) seconds.push_back(s);
  return seconds;
}

std::vector<std::int64_t> EverySecond(std::int64_t last) { return Every(1, last); }

EstimateInput Steady(std::vector<BatteryNow> batteries, bool mains, int critical = 0) {
  return {0, mains, false, std::move(batteries), critical, std::nullopt, nullptr};
}

double Minutes(const history::Estimate& e) { return static_cast<double>(e.seconds) / 60.0; }

// Hours from energy to target at power, with the taper the estimate
// assumes without earlier charges (written out here from its constants).
double TaperHours(double energy, double target, double full, double power) {
  const double knee = std::min(target - full * history::kTaperPoints / 100, full * history::kHighestKneePercent / 100);
  const double approached = (target - history::kTaperEndShare * knee) / (1 - history::kTaperEndShare);
  double hours = 0;
  double tau = (approached - energy) / power;
  if (energy < knee) {
    hours = (knee - energy) / power;
    tau = (approached - knee) / power;
    energy = knee;
  }
  return hours + tau * std::log((approached - energy) / (approached - target));
}

TEST(EstimateTest, SteadyStatesGiveTheirFigures) {
  struct Case {
    const char* name;
    EstimateInput input;
    std::int64_t after;  // seconds of the same observation, once a second
    EstimateKind kind;
    double minutes;  // when a figure
    bool toLimit;
  };
  const Case cases[] = {
      {"8 W from 30 Wh, settling", Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false), 9,
       EstimateKind::Estimating, 0, false},
      {"8 W from 30 Wh to empty", Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false), 10, EstimateKind::ToEmpty,
       225, false},
      {"8 W from 30 Wh to a critical level of 5 % of 45 Wh",
       Steady({Battery("BAT0", 30, 45, 8, "Discharging")}, false, 5), 10, EstimateKind::ToEmpty, 208.1, false},
      {"below the critical level: to empty", Steady({Battery("BAT0", 2, 45, 8, "Discharging")}, false, 5), 10,
       EstimateKind::ToEmpty, 15, false},
      {"to an 80 % limit from 30 of 45 Wh at 8 W, tapering before it",
       Steady({Battery("BAT0", 30, 45, 8, "Charging", 80)}, true), 10, EstimateKind::ToFull,
       TaperHours(30, 36, 45, 8) * 60, true},
      {"to full from 30 of 45 Wh at 8 W, tapering from 80 %", Steady({Battery("BAT0", 30, 45, 8, "Charging")}, true),
       10, EstimateKind::ToFull, TaperHours(30, 45, 45, 8) * 60, false},
      {"held at the limit", Steady({Battery("BAT0", 36, 45, 0, "Not charging", 80)}, true), 0,
       EstimateKind::PausedAtLimit, 0, false},
      {"held just below the limit", Steady({Battery("BAT0", 35.8, 45, 0, "Not charging", 80)}, true), 30,
       EstimateKind::PausedAtLimit, 0, false},
      {"not charging far below the limit", Steady({Battery("BAT0", 20, 45, 0, "Not charging", 80)}, true), 30,
       EstimateKind::NotCharging, 0, false},
      {"full on mains", Steady({Battery("BAT0", 45, 45, 0, "Full")}, true), 30, EstimateKind::Full, 0, false},
      {"two batteries draining to 5 % of both",
       Steady({Battery("BAT0", 20, 45, 5, "Discharging"), Battery("BAT1", 10, 23, 3, "Discharging")}, false, 5), 10,
       EstimateKind::ToEmpty, (30 - 3.4) / 8 * 60, false},
      {"the second battery's energy counted while it rests",
       Steady({Battery("BAT0", 20, 45, 8, "Discharging"), Battery("BAT1", 10, 23, 0, "Unknown")}, false), 10,
       EstimateKind::ToEmpty, 225, false},
      {"two limits",
       Steady({Battery("BAT0", 20, 40, 4, "Charging", 80), Battery("BAT1", 10, 20, 4, "Charging", 60)}, true), 10,
       EstimateKind::ToFull, TaperHours(30, 44, 60, 8) * 60, true},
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
      EXPECT_NEAR(Minutes(e), c.minutes, 0.1);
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

// A drain of `powerAt` W from startWh of fullWh, the energy following it,
// observed every 5 s as the gadget does: the figure of each minute with the
// energy then.
struct MinuteFigure {
  std::int64_t minute = 0;
  double seconds = 0;
  double wh = 0;
};
std::vector<MinuteFigure> MinuteFigures(const std::function<double(std::int64_t)>& powerAt, std::int64_t last,
                                        double startWh, double fullWh) {
  history::EstimateTrack track;
  std::vector<MinuteFigure> figures;
  double wh = startWh;
  for (std::int64_t s = 0; s <= last; ++s) {
    if (s % 5 == 0) {
      EstimateInput input = Steady({Battery("BAT0", wh, fullWh, powerAt(s), "Discharging")}, false);
      input.now = kStart + s;
      track = history::AdvanceEstimate(track, input);
      const history::Estimate e = history::EvaluateEstimate(track, input);
      if (s % 60 == 0 && e.kind == EstimateKind::ToEmpty)
        figures.push_back({s / 60, static_cast<double>(e.seconds), wh});
    }
    wh -= powerAt(s) / 3600.0;
  }
  return figures;
}

// A figure of hours does not follow every burst: a drain jumping between 6
// and 12 W every 3 s, or idle at 5 W with a burst of 25 W for three minutes
// in ten, moves it by less than a tenth a minute, and it settles near what
// is left at the mean drain.
TEST(EstimateTest, BurstsMoveAFigureOfHoursOnlyALittle) {
  struct Case {
    const char* name;
    std::function<double(std::int64_t)> power;
    double meanW;
    double within;  // of the truth at the end
  };
  const Case cases[] = {
      {"6 and 12 W every 3 s", [](std::int64_t s) { return (s / 3) % 2 == 0 ? 6.0 : 12.0; }, 9.0, 0.03},
      {"25 W three minutes in ten", [](std::int64_t s) { return s % 600 < 180 ? 25.0 : 5.0; }, 11.0, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MinuteFigure> figures = MinuteFigures(c.power, 2 * 3600, 60, 70);
    ASSERT_GT(figures.size(), 110u);
    for (std::size_t i = 30; i < figures.size(); ++i) {
      const double moved = std::fabs(figures[i].seconds - (figures[i - 1].seconds - 60));
      EXPECT_LT(moved / figures[i - 1].seconds, 0.10) << "minute " << figures[i].minute;
    }
    const double left = figures.back().wh / c.meanW * 3600;
    EXPECT_NEAR(figures.back().seconds, left, left * c.within);
  }
}

// A change of use that lasts is followed within minutes, never by a jump:
// from 6 W to 18 W after an hour, the figure is near the new truth half an
// hour later (within a fifth), having moved by no more than its slew a
// minute.
TEST(EstimateTest, AChangeOfUseIsFollowedWithinMinutesWithoutAJump) {
  const auto power = [](std::int64_t s) { return s < 3600 ? 6.0 : 18.0; };
  const std::vector<MinuteFigure> figures = MinuteFigures(power, 3600 + 40 * 60, 30, 45);
  ASSERT_GT(figures.size(), 90u);
  for (std::size_t i = 1; i < figures.size(); ++i) {
    const double before = figures[i - 1].seconds;
    const double most =
        std::clamp(history::kSlewSharePerMinute * before, history::kSlewLeastSeconds, history::kSlewMostSeconds);
    EXPECT_LE(std::fabs(figures[i].seconds - (before - 60)), most + 1) << "minute " << figures[i].minute;
  }
  const auto later = std::find_if(figures.begin(), figures.end(), [](const MinuteFigure& f) { return f.minute == 90; });
  ASSERT_NE(later, figures.end());
  const double truth = later->wh / 18.0 * 3600;
  EXPECT_NEAR(later->seconds, truth, truth * 0.2);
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
    double minutes;
  };
  const Case cases[] = {
      {"resume", true, false, "Discharging", EstimateKind::ToEmpty, 450},
      {"mains plugged", false, true, "Charging", EstimateKind::ToFull, TaperHours(30, 60, 60, 4) * 60},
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
    EXPECT_NEAR(Minutes(e), c.minutes, 0.5);
  }
}

// Where the kernel gives no rate, the energy's change; where its rate is
// far from what the energy bears out, the energy's change once it spans a
// few minutes; where they agree, the blend of the two.
TEST(EstimateTest, TheEnergyChangeStandsInForAMissingOrWrongRate) {
  struct Case {
    const char* name;
    std::optional<double> reported;
    double rateW;
  };
  const Case cases[] = {
      {"no rate", std::nullopt, -8.0}, {"a rate four times too high", 32.0, -8.0}, {"a rate right", 8.0, -8.0}};
  // Charging without a rate: the energy's change too.
  const auto charge = [](std::int64_t s) {
    return Steady({Battery("BAT0", 10.0 + 30.0 * s / 3600.0, 50, std::nullopt, "Charging", 80)}, true);
  };
  const history::Estimate charging = Observe(Every(5, 600), charge);
  ASSERT_EQ(charging.kind, EstimateKind::ToFull);
  EXPECT_NEAR(*charging.rateW, 30.0, 0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Down to 30 Wh at the last observation.
    const auto drain = [&](std::int64_t s) {
      return Steady({Battery("BAT0", 30.0 + 8.0 * 1500 / 3600.0 - 8.0 * s / 3600.0, 45, c.reported, "Discharging")},
                    false);
    };
    if (!c.reported) {
      EXPECT_EQ(Observe(Every(5, 100), drain).kind, EstimateKind::Estimating);
    }
    const history::Estimate e = Observe(Every(5, 1500), drain);
    ASSERT_EQ(e.kind, EstimateKind::ToEmpty);
    EXPECT_NEAR(*e.rateW, c.rateW, 0.05);
    EXPECT_NEAR(Minutes(e), 225.0, 1.5);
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

// A step of the gauge against the way the kernel says the energy goes (a
// discharging battery's energy jumping up when it recalibrates) is no
// charging: the figure goes on from the drain.
TEST(EstimateTest, AGaugeStepAgainstTheStateIsNotUse) {
  const auto drain = [](std::int64_t s) {
    const double wh = 30.0 - 8.0 * s / 3600.0 + (s >= 900 ? 3.0 : 0.0);
    return Steady({Battery("BAT0", wh, 45, std::nullopt, "Discharging")}, false);
  };
  const history::Estimate e = Observe(Every(5, 1200), drain);
  ASSERT_EQ(e.kind, EstimateKind::ToEmpty);
  EXPECT_NEAR(*e.rateW, -8.0, 0.05);
}

// After an unplug the history's typical power is the first figure, and the
// battery's own takes over as it accumulates.
TEST(EstimateTest, TheTypicalPowerStartsTheFigureAndGivesWay) {
  struct Case {
    const char* name;
    std::int64_t after;
    double rateW;
    double within;
  };
  // Typically 10 W; the battery draws 6 W.
  const Case cases[] = {
      {"at the first figure", 10, -10.0, 0.3},
      {"after ten minutes, between the two", 600, -8.0, 0.6},
      {"after two hours, nearly its own", 7200, -6.0, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto drain = [&](std::int64_t s) {
      EstimateInput input = Steady({Battery("BAT0", 45.0 - 6.0 * s / 3600.0, 50, 6.0, "Discharging")}, false);
      input.typicalW = 10.0;
      return input;
    };
    const history::Estimate e = Observe(Every(5, c.after), drain);
    ASSERT_EQ(e.kind, EstimateKind::ToEmpty);
    EXPECT_NEAR(*e.rateW, c.rateW, c.within);
  }
  // On mains it is no help.
  const auto charge = [](std::int64_t) {
    EstimateInput input = Steady({Battery("BAT0", 20, 50, 30, "Charging")}, true);
    input.typicalW = 10.0;
    return input;
  };
  EXPECT_NEAR(*Observe(Every(5, 20), charge).rateW, 30.0, 1e-9);
}

TEST(EstimateTest, TheTaperBeforeTheTarget) {
  struct Case {
    const char* name;
    double energy, target, full, power;
    double hours;
  };
  // Target 40 of 50 Wh: knee at 36 Wh, approached energy (40 - 0.2 * 36) /
  // 0.8 = 41 Wh, so the taper takes (41 - 36) / P * ln 5.
  const double taper10 = 5.0 / 10.0 * std::log(5.0);
  const Case cases[] = {
      {"below the knee: constant, then the taper", 26, 40, 50, 10, 1.0 + taper10},
      {"at the knee", 36, 40, 50, 10, taper10},
      // In the taper the power now tells its time constant: (41 - 38) / 6.
      {"in the taper", 38, 40, 50, 6, 0.5 * std::log(3.0)},
      {"at the target", 40, 40, 50, 10, 0},
      // A full charge's knee at 80 %: 40 Wh, approached 52.5 Wh.
      {"to full, knee at 80 %", 30, 50, 50, 10, 1.0 + 12.5 / 10.0 * std::log(5.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(history::TaperSeconds(c.energy, c.target, c.full, c.power) / 3600, c.hours, 1e-9);
  }
}

TEST(EstimateTest, TheEarlierChargesCurve) {
  history::ChargeCurve curve;
  curve.limitPercent = 80;
  curve.charges = 3;
  for (int p = 20; p <= 79; ++p) {
    curve.secondsToEnd[p] = (80.0 - p) * 60.0;
    curve.powerW[p] = 30.0;
  }
  struct Case {
    const char* name;
    double percent, power;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"a whole per cent at the curve's power", 50, 30, 1800},
      {"between two", 50.5, 30, 1770},
      {"at half the power: twice as long", 50, 15, 3600},
      {"at four times the power: no less than half", 50, 120, 900},
      {"below the curve", 10, 30, std::nullopt},
      {"at its last per cent", 79.5, 30, std::nullopt},
      {"no power", 50, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> seconds = history::CurveSeconds(curve, c.percent, c.power);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (c.seconds) {
      EXPECT_NEAR(*seconds, *c.seconds, 1e-9);
    }
  }
  // The estimate takes it where it has one.
  const auto charge = [&](std::int64_t) {
    EstimateInput input = Steady({Battery("BAT0", 25, 50, 30, "Charging", 80)}, true);
    input.chargeCurve = &curve;
    return input;
  };
  EXPECT_NEAR(Minutes(Observe(EverySecond(10), charge)), 30.0, 0.1);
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
  // From 24.975 + 37.62 Wh to 49.95 + 50.16 Wh at (18 + 8.514) W.
  EXPECT_NEAR(e.seconds, TaperHours(24.975 + 37.62, 49.95 + 50.16, 49.95 + 50.16, 26.514) * 3600, 1.0);
}

}  // namespace
