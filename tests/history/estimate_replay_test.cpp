// The estimate against the truth of seeded traces of a day's use, fed as
// the tick feeds it: how far the figure of each minute is from the time
// that really remained, how far it jumps, how often it shows none, beside
// the instant estimate; with and without the earlier days it learns from.

#include "support/DischargeTraces.h"
#include "support/EstimateReplay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t kStart = 1799053200;  // 2027-01-04 09:00 UTC
constexpr std::int64_t kDay = 86400;
constexpr std::uint64_t kSeeds[] = {3, 4};
constexpr double kMostJumpMinutes = 60;
constexpr double kMostBlankPercent = 5;
constexpr double kMostShareOfInstant = 0.4;

history::EstimateHistory EarlierDays(traces::Kind kind, std::uint64_t seed, const traces::Machine& machine) {
  std::vector<traces::Trace> days;
  for (int d = 1; d <= 4; ++d) days.push_back(traces::MakeTrace(kind, 500 + seed * 8 + d, kStart - d * kDay, machine));
  return replay::LearnFrom(days);
}

struct Scored {
  replay::Scores shown, instant;
};

Scored ReplayKind(traces::Kind kind, bool withHistory) {
  Scored scored;
  for (const std::uint64_t seed : kSeeds) {
    const traces::Machine machine = traces::MachineOf(seed);
    const traces::Trace trace = traces::MakeTrace(kind, seed, kStart, machine);
    const history::EstimateHistory learned = EarlierDays(kind, seed, machine);
    const auto minutes = replay::Replay(trace, withHistory ? &learned : nullptr);
    replay::Pool(scored.shown, replay::Score(minutes, replay::Figure::Shown));
    replay::Pool(scored.instant, replay::Score(minutes, replay::Figure::Instant));
  }
  return scored;
}

TEST(EstimateReplay, EachKindOfUseWithinItsBounds) {
  struct Case {
    traces::Kind kind;
    double mostMedian;  // per cent, the size of the error
    double mostP90;
  };
  // The bounds sit a little above what the estimate does today; the use
  // that changes is off before the change, which no figure can know.
  const Case cases[] = {
      {traces::Kind::Office, 6, 14},           {traces::Kind::IdleBursts, 18, 45},    {traces::Kind::Video, 2, 4},
      {traces::Kind::LightThenHeavy, 65, 110}, {traces::Kind::HeavyAtTheEnd, 40, 95}, {traces::Kind::NoPowerNow, 6, 14},
      {traces::Kind::ChargeToLimit, 10, 20},
  };
  Scored pooled;
  for (const Case& c : cases) {
    SCOPED_TRACE(traces::NameOf(c.kind));
    const Scored s = ReplayKind(c.kind, false);
    EXPECT_LE(replay::MedianOfSizes(s.shown), c.mostMedian);
    EXPECT_LE(replay::PercentileOfSizes(s.shown, 0.9), c.mostP90);
    EXPECT_LE(s.shown.largestJumpMinutes, kMostJumpMinutes);
    EXPECT_LE(replay::BlankPercent(s.shown), kMostBlankPercent);
    if (c.kind == traces::Kind::ChargeToLimit) continue;
    replay::Pool(pooled.shown, s.shown);
    replay::Pool(pooled.instant, s.instant);
  }
  EXPECT_LE(replay::MedianOfSizes(pooled.shown), 8);
  EXPECT_LE(replay::MedianOfSizes(pooled.shown), kMostShareOfInstant * replay::MedianOfSizes(pooled.instant));
}

// Earlier days of the same use make the first minutes after an unplug less
// wild and the figures closer; earlier charges make the time to the limit
// follow the taper.
TEST(EstimateReplay, TheHistoryHelps) {
  replay::Scores without, with;
  for (const traces::Kind kind : {traces::Kind::Office, traces::Kind::IdleBursts, traces::Kind::NoPowerNow}) {
    replay::Pool(without, ReplayKind(kind, false).shown);
    replay::Pool(with, ReplayKind(kind, true).shown);
  }
  EXPECT_LT(replay::MedianOfSizes(with), replay::MedianOfSizes(without));
  EXPECT_LT(with.largestJumpMinutes, without.largestJumpMinutes);
  const Scored charge = ReplayKind(traces::Kind::ChargeToLimit, true);
  EXPECT_LE(replay::MedianOfSizes(charge.shown), 4);
  EXPECT_LE(replay::MedianOfSizes(charge.shown),
            replay::MedianOfSizes(ReplayKind(traces::Kind::ChargeToLimit, false).shown));
}

}  // namespace
