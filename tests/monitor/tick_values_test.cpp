// What the tick shows from what it sampled, without a window: the edges the
// fixture batteries and /proc files cannot reach, and the plan track.

#include "gauges/ColorRamps.h"
#include "monitor/TickValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

using monitor::PanelValuesOf;
using monitor::Samples;

constexpr gdi::COLORREF kOverload = 0x00A0A0FF;
constexpr gdi::COLORREF kFull = 0x00FFA0A0;
constexpr gdi::COLORREF kDischargingFace = 0x007070CF;
constexpr gdi::COLORREF kIdleGrey = 0x00808080;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// 40 % processor load, half of the memory used, the balanced plan, and a
// 100000 mWh battery at 57 % drawing 10000 mW.
Samples OnBattery() {
  Samples s;
  s.processorCounter = true;
  s.processorValue = 40.0;
  s.memoryTotal = 8000;
  s.memoryAvailable = 4000;
  s.plan = 1;
  s.reading.FullChargedCapacity = 100000;
  s.reading.Capacity = 57000;
  s.reading.Rate = -10000;
  s.reading.PowerState = BATTERY_DISCHARGING;
  return s;
}

TEST(PanelValues, ProcessorLoadFromTheCounterOrKeptFromTheGauge) {
  struct Case {
    bool counter;
    std::optional<double> value;
    double shown;
    double load;
    gdi::COLORREF colour;
  };
  const Case cases[] = {
      {false, 50.0, 30.0, 0.0, LoadRamp(0.0)},        {true, std::nullopt, 30.0, 30.0, LoadRamp(30.0)},
      {true, kNaN, 30.0, 30.0, LoadRamp(30.0)},       {true, kInfinity, 30.0, 30.0, LoadRamp(30.0)},
      {true, -kInfinity, 30.0, 30.0, LoadRamp(30.0)}, {true, 95.0, 30.0, 95.0, LoadRamp(95.0)},
      {true, 95.01, 30.0, 95.01, kOverload},          {true, std::nullopt, 96.0, 96.0, kOverload},
  };
  for (const Case& c : cases) {
    Samples s = OnBattery();
    s.processorCounter = c.counter;
    s.processorValue = c.value;
    const monitor::BarValues processor = PanelValuesOf(s, c.shown).processor;
    EXPECT_EQ(processor.value, c.load) << c.counter << " " << c.value.value_or(-1.0) << " " << c.shown;
    EXPECT_EQ(processor.colour, c.colour) << c.counter << " " << c.value.value_or(-1.0) << " " << c.shown;
  }
}

TEST(PanelValues, MemoryInBytesUsedColouredByTheUsedShare) {
  struct Case {
    std::uint64_t total, available;
    double used;
    gdi::COLORREF colour;
  };
  const Case cases[] = {
      {10000, 5000, 5000.0, LoadRamp(50.0)}, {10000, 500, 9500.0, LoadRamp(95.0)},
      {10000, 499, 9501.0, kOverload},       {0, 0, 0.0, LoadRamp(0.0)},
      {10000, 12000, 0.0, LoadRamp(0.0)},    {std::uint64_t{1} << 40, 0, 1099511627776.0, kOverload},
  };
  for (const Case& c : cases) {
    Samples s = OnBattery();
    s.memoryTotal = c.total;
    s.memoryAvailable = c.available;
    const monitor::BarValues memory = PanelValuesOf(s, 0.0).memory;
    EXPECT_EQ(memory.value, c.used) << c.total << " " << c.available;
    EXPECT_EQ(memory.colour, c.colour) << c.total << " " << c.available;
  }
}

TEST(PanelValues, RemainingCapacityPercentAndTip) {
  constexpr std::uint32_t kUnknown = BATTERY_UNKNOWN_CAPACITY;
  struct Case {
    std::uint32_t full, capacity;
    bool known;
    gdi::COLORREF face, bar;
    double percent;
    const char* tip;
  };
  const Case cases[] = {
      {100000, 80000, true, DrainRamp(20.0), ChargeRamp(80.0), 80.0, "放 80% , バランス"},
      {100000, 81000, true, DrainRamp(19.0), kFull, 81.0, "放 81% , バランス"},
      {100000, 19000, true, kOverload, ChargeRamp(19.0), 19.0, "放 19% , バランス"},
      {0, 0, true, DrainRamp(0.0), ChargeRamp(0.0), -1.0, "放 - , バランス"},
      {0, 25000, true, DrainRamp(0.0), ChargeRamp(0.0), -1.0, "放 - , バランス"},
      {kUnknown, 25000, false, DrainRamp(0.0), ChargeRamp(0.0), -1.0, "放 - , バランス"},
      {100000, kUnknown, false, DrainRamp(0.0), ChargeRamp(0.0), -1.0, "放 - , バランス"},
  };
  for (const Case& c : cases) {
    Samples s = OnBattery();
    s.reading.FullChargedCapacity = c.full;
    s.reading.Capacity = c.capacity;
    const monitor::PanelValues v = PanelValuesOf(s, 0.0);
    EXPECT_EQ(v.rest.known, c.known) << c.full << " " << c.capacity;
    EXPECT_EQ(v.rest.max, static_cast<double>(c.full)) << c.full << " " << c.capacity;
    EXPECT_EQ(v.rest.value, static_cast<double>(c.capacity)) << c.full << " " << c.capacity;
    EXPECT_EQ(v.rest.colours.face, c.face) << c.full << " " << c.capacity;
    EXPECT_EQ(v.rest.colours.bar, c.bar) << c.full << " " << c.capacity;
    EXPECT_EQ(v.chargePercent, c.percent) << c.full << " " << c.capacity;
    EXPECT_EQ(v.tip, QString::fromUtf8(c.tip)) << c.full << " " << c.capacity;
  }
}

TEST(PanelValues, RateGaugeAndChargeWord) {
  struct Case {
    std::uint32_t state;
    std::int32_t rate;
    const char* caption;
    gdi::COLORREF face;
    bool known;
    const char* word;
  };
  const Case cases[] = {
      {BATTERY_CHARGING | BATTERY_DISCHARGING, -10000, "放", kDischargingFace, true, "放"},
      {BATTERY_DISCHARGING, BATTERY_UNKNOWN_RATE, "放", kDischargingFace, false, "放"},
      {BATTERY_POWER_ON_LINE, 0, "-", kIdleGrey, true, ""},
      {BATTERY_POWER_ON_LINE, BATTERY_UNKNOWN_RATE, "-", kIdleGrey, false, ""},
  };
  for (const Case& c : cases) {
    Samples s = OnBattery();
    s.reading.PowerState = c.state;
    s.reading.Rate = c.rate;
    const monitor::PanelValues v = PanelValuesOf(s, 0.0);
    EXPECT_EQ(v.rate.caption, QString::fromUtf8(c.caption)) << c.state << " " << c.rate;
    EXPECT_EQ(v.rate.face, c.face) << c.state << " " << c.rate;
    EXPECT_EQ(v.rate.known, c.known) << c.state << " " << c.rate;
    EXPECT_EQ(v.rate.value, static_cast<double>(c.rate)) << c.state << " " << c.rate;
    EXPECT_EQ(v.chargeWord, QString::fromUtf8(c.word)) << c.state << " " << c.rate;
    EXPECT_TRUE(v.tip.startsWith(QString::fromUtf8(c.word) + QStringLiteral(" 57% , "))) << v.tip.toStdString();
  }
}

TEST(PanelValues, LampsOnlyForTheThreePlans) {
  struct Case {
    PlanIndex plan;
    std::optional<PlanIndex> lit;
    const char* tip;
  };
  const Case cases[] = {
      {0, 0, "放 57% , 省電力"},
      {1, 1, "放 57% , バランス"},
      {2, 2, "放 57% , 高パフォーマンス"},
      {kPlanNone, std::nullopt, "放 57% , "},
      {kPlanCount, std::nullopt, "放 57% , "},
      {-1, std::nullopt, "放 57% , "},
  };
  for (const Case& c : cases) {
    Samples s = OnBattery();
    s.plan = c.plan;
    const monitor::PanelValues v = PanelValuesOf(s, 0.0);
    EXPECT_EQ(v.litPlan, c.lit) << c.plan;
    EXPECT_EQ(v.tip, QString::fromUtf8(c.tip)) << c.plan;
  }
}

// Each step reads a plan; the track after it is what the rules compare.
struct PlanStep {
  PlanIndex active;
  PlanIndex current, previous;
  bool known;
  // false: the platform could not tell (`active` is not read).
  bool told = true;
};

void ExpectTrack(monitor::PlanTrack track, const std::vector<PlanStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlanStep& step = steps[i];
    track = monitor::NextPlanTrack(track, step.told ? std::optional<PlanIndex>(step.active) : std::nullopt);
    EXPECT_EQ(track.current, step.current) << "step " << i;
    EXPECT_EQ(track.previous, step.previous) << "step " << i;
    EXPECT_EQ(track.known, step.known) << "step " << i;
  }
}

TEST(PlanTrack, FirstPlanReadSinceStartIsNoChange) {
  // The bus answers only from the third tick on; a plan other than the
  // three is still a change.
  const std::vector<PlanStep> steps = {
      {kPlanNone, kPlanNone, kPlanNone, false, false},
      {kPlanNone, kPlanNone, kPlanNone, false, false},
      {1, 1, 1, true},
      {0, 0, 1, true},
      {kPlanNone, kPlanNone, 0, true},
      {2, 2, kPlanNone, true},
      {2, 2, 2, true},
  };
  ExpectTrack({}, steps);
}

TEST(PlanTrack, PlanReadWhileTheWindowStarts) {
  // The window reads the plan once while it starts, before any tick.
  const monitor::PlanTrack atStart{1, kPlanNone, false, 1};
  ExpectTrack(atStart, {{2, 2, 1, true}, {2, 2, 2, true}});
  ExpectTrack(atStart, {{kPlanNone, kPlanNone, 1, false}, {0, 0, 0, true}});
}

// A daemon that is away (restarting, not answering) is no plan change: the
// plan reads as none meanwhile, and what it tells when it is back is
// compared with what it told before it went.
TEST(PlanTrack, SpellsWithoutAnAnswerAreNoChange) {
  const std::vector<PlanStep> steps = {
      {1, 1, 1, true},
      {0, kPlanNone, kPlanNone, true, false},
      {0, kPlanNone, kPlanNone, true, false},
      {1, 1, 1, true},  // back as it was: nothing to announce
      {0, 0, 1, true},
      {0, kPlanNone, kPlanNone, true, false},
      {2, 2, 0, true},  // back with another: one change, old to new
      {2, 2, 2, true},
      {kPlanNone, kPlanNone, 2, true},  // a plan of its own is a change
      {0, kPlanNone, kPlanNone, true, false},
      {kPlanNone, kPlanNone, kPlanNone, true},
  };
  ExpectTrack({}, steps);
  // Away before the first answer: the first plan told is still no change.
  ExpectTrack({}, {{0, kPlanNone, kPlanNone, false, false}, {2, 2, 2, true}, {0, kPlanNone, kPlanNone, true, false}});
}

}  // namespace
