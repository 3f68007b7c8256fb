// How far the shown times to empty were off, from fixture histories.

#include "ReportFixture.h"
#include "report/EstimateAccuracy.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace reportfixture;

// Record times and shown durations are both in seconds, so the cases count in minutes times this;
// the fixture discharge loses a round 50 mWh in each.
constexpr std::int64_t kMinute = 60;

// From 60 % to 15 % of 50000 mWh at 50 mWh a minute: 50 % at minute 100,
// 40 % at 200, 30 % at 300, 20 % at 400.
void Discharge60To15(std::vector<history::Record>& records, std::int64_t start, int lastMinute = 450) {
  // The last minute is included, so the default writes 451 samples and ends at 30000 - 22500 =
  // 7500 mWh, past the 20 % mark. The 3000 agrees with the slope: 50 mWh a minute is 3000 mWh an
  // hour.
  for (int m = 0; m <= lastMinute; ++m)
    records.push_back(Discharge(start + m * kMinute, 30000 - 50 * m, 3000, "balanced"));
}

// The truth to 20 % is 300, 200 and 100 minutes: shown to empty as 500
// (right), 300 (25 % short) and 330 (10 % long).
void Figures(std::vector<history::Record>& records, std::int64_t start) {
  // A time to empty covers more charge than the run does, so it is scaled by the share used up at
  // 20 %: 500 * 30 / 50 = 300 minutes, the true time. The next gives 300 * 20 / 40 = 150 against
  // 200, the last 330 * 10 / 30 = 110 against 100.
  records.push_back(history::ShownEstimate{start + 100 * kMinute, 50, 500 * kMinute});
  records.push_back(history::ShownEstimate{start + 200 * kMinute, 40, 300 * kMinute});
  records.push_back(history::ShownEstimate{start + 300 * kMinute, 30, 330 * kMinute});
}

// The same discharge with the figures shown to a critical level of 5 %:
// from 50 % the time to 5 % scaled by 30 / 45 to the 20 % it ended at, and
// so on: 5 % long, 20 % long, 10 % short.
void FiguresToFivePercent(std::vector<history::Record>& records, std::int64_t start) {
  // 28350 s is 472.5 minutes, and 472.5 * 30 / 45 = 315 against 300. Then 420 * 20 / 35 = 240
  // against 200, and 225 * 10 / 25 = 90 against 100. The trailing 5 is the level the time was
  // shown to; Figures leaves it out and means empty.
  records.push_back(history::ShownEstimate{start + 100 * kMinute, 50, 28350, 5});
  records.push_back(history::ShownEstimate{start + 200 * kMinute, 40, 420 * kMinute, 5});
  records.push_back(history::ShownEstimate{start + 300 * kMinute, 30, 225 * kMinute, 5});
}

struct AccuracyCase {
  const char* name;
  void (*build)(std::vector<history::Record>&);
  int runs;
  // Median and worst take the size of an error and drop its direction, which signedMedian keeps:
  // errors of 0, -25 and +10 give 10, 25 and 0. The three are empty together, in the cases with no
  // run.
  std::optional<double> median;
  std::optional<double> worst;
  std::optional<double> signedMedian;  // positive: ran long
};

const AccuracyCase kCases[] = {
    {"one discharge with three figures",
     [](std::vector<history::Record>& r) {
       Discharge60To15(r, kT0);
       Figures(r, kT0);
     },
     1, 10.0, 25.0, 0.0},
    {"figures shown to the critical level",
     [](std::vector<history::Record>& r) {
       // The errors are +5, +20 and -10, so the median size is 10, the worst 20 and the signed
       // median +5.
       Discharge60To15(r, kT0);
       FiguresToFivePercent(r, kT0);
     },
     1, 10.0, 20.0, 5.0},
    {"stops at 25 %: no discharge to compare",
     [](std::vector<history::Record>& r) {
       // Minute 350 is at 12500 mWh, so 20 % is not reached and there is no true time to hold the
       // figures against.
       Discharge60To15(r, kT0, 350);
       Figures(r, kT0);
     },
     0, std::nullopt, std::nullopt, std::nullopt},
    {"no figures kept: nothing to compare", [](std::vector<history::Record>& r) { Discharge60To15(r, kT0); }, 0,
     std::nullopt, std::nullopt, std::nullopt},
    {"plugged in on the way: no discharge",
     [](std::vector<history::Record>& r) {
       Discharge60To15(r, kT0);
       // Lies between the samples of minutes 250 and 251, at the 35 % the battery then has. It is
       // pushed after the later samples, so the records are not in time order here.
       r.push_back(Charge(kT0 + 250 * kMinute + 30, 17500));
       Figures(r, kT0);
     },
     0, std::nullopt, std::nullopt, std::nullopt},
    {"asleep on the way: no discharge",
     [](std::vector<history::Record>& r) {
       for (int m = 0; m <= 450; ++m) {
         // From minute 251 on the samples come an hour late, a gap of 61 minutes over which the
         // charge drops by just 50 mWh. The charge still runs from 60 % to 15 %, so the gap alone
         // has to rule the run out.
         const std::int64_t sleep = m > 250 ? 3600 : 0;
         r.push_back(Discharge(kT0 + m * kMinute + sleep, 30000 - 50 * m, 3000, "balanced"));
       }
       Figures(r, kT0);
     },
     0, std::nullopt, std::nullopt, std::nullopt},
    {"two discharges a day apart",
     [](std::vector<history::Record>& r) {
       Discharge60To15(r, kT0);
       Figures(r, kT0);
       // This run has one figure, 400 * 20 / 40 = 200 minutes, which is right. With the first
       // run's steps the sizes are 0, 0, 10 and 25: an even count, so the median is the mean of
       // the middle two, 5.
       Discharge60To15(r, kT0 + kDay);
       // Right at every step.
       r.push_back(history::ShownEstimate{kT0 + kDay + 200 * kMinute, 40, 400 * kMinute});
     },
     2, 5.0, 25.0, 0.0},
};

// The measure over a loaded history and the streamed tally are held to the same expected numbers,
// so a change to one of them alone fails here.
TEST(EstimateAccuracy, MedianAndWorstOverTheStepsOfEachDischarge) {
  for (const AccuracyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    std::vector<history::Record> records;
    c.build(records);
    fixture.Write(records);
    const auto history = fixture.Load(kT0, kT0 + 2 * kDay);
    const std::vector<history::ShownEstimate> shown = fixture.Shown(kT0, kT0 + 2 * kDay);
    report::EstimateAccuracyTally tally(shown);
    // The call inside the check also feeds the tally, so it has to stay ahead of Result() below.
    EXPECT_EQ(fixture.Stream(kT0, kT0 + 2 * kDay, tally), report::MomentsOf(history.samples).size())
        << "every moment streamed once";
    const struct {
      const char* how;
      report::EstimateAccuracy accuracy;
    } ways[] = {{"loaded whole", report::MeasureEstimateAccuracy(history.samples, history.shown)},
                {"streamed", tally.Result()}};
    for (const auto& way : ways) {
      SCOPED_TRACE(way.how);
      EXPECT_EQ(way.accuracy.runs, c.runs);
      EXPECT_EQ(way.accuracy.steps > 0, c.median.has_value());
      // An ASSERT, since the value is dereferenced next; a mismatch ends the whole test and the
      // remaining cases do not run.
      ASSERT_EQ(way.accuracy.medianErrorPercent.has_value(), c.median.has_value());
      if (c.median) {
        EXPECT_NEAR(*way.accuracy.medianErrorPercent, *c.median, 1e-9);
      }
      ASSERT_EQ(way.accuracy.worstErrorPercent.has_value(), c.worst.has_value());
      if (c.worst) {
        EXPECT_NEAR(*way.accuracy.worstErrorPercent, *c.worst, 1e-9);
      }
      ASSERT_EQ(way.accuracy.medianSignedPercent.has_value(), c.signedMedian.has_value());
      if (c.signedMedian) {
        EXPECT_NEAR(*way.accuracy.medianSignedPercent, *c.signedMedian, 1e-9);
      }
      EXPECT_EQ(way.accuracy.discharges.size(), static_cast<std::size_t>(c.runs));
    }
  }
}

// Each discharge has its own median, oldest first, for the chart.
TEST(EstimateAccuracy, EachDischargeHasItsMedian) {
  Fixture fixture;
  std::vector<history::Record> records;
  Discharge60To15(records, kT0);
  // The two runs get different figures, so that swapped or pooled medians would show: +5 belongs
  // to the first, 0 to the second.
  FiguresToFivePercent(records, kT0);
  Discharge60To15(records, kT0 + kDay);
  Figures(records, kT0 + kDay);
  fixture.Write(records);
  const auto history = fixture.Load(kT0, kT0 + 2 * kDay);
  const report::EstimateAccuracy accuracy = report::MeasureEstimateAccuracy(history.samples, history.shown);
  ASSERT_EQ(accuracy.discharges.size(), 2u);
  // Each run starts at the last sample at or above 50 %: minute 100.
  EXPECT_EQ(accuracy.discharges[0].start, kT0 + 100 * kMinute);
  EXPECT_EQ(accuracy.discharges[0].steps, 3);
  EXPECT_NEAR(accuracy.discharges[0].medianSignedPercent, 5.0, 1e-9);
  EXPECT_NEAR(accuracy.discharges[1].medianSignedPercent, 0.0, 1e-9);
}

TEST(EstimateAccuracy, OnlyTheLastThirtyDischargesCount) {
  Fixture fixture;
  std::vector<history::Record> records;
  // 31 discharges: the first one's figure is 50 % off, the others right.
  for (int d = 0; d < 31; ++d) {
    // A discharge lasts 450 minutes, so starts a day apart do not overlap.
    const std::int64_t start = kT0 + d * kDay;
    Discharge60To15(records, start);
    // 750 * 30 / 50 = 450 minutes against a true 300 is the 50 % error; 500 scales to exactly 300.
    records.push_back(history::ShownEstimate{start + 100 * kMinute, 50, (d == 0 ? 750 : 500) * kMinute});
  }
  fixture.Write(records);
  const auto history = fixture.Load(kT0, kT0 + 32 * kDay);
  const report::EstimateAccuracy accuracy = report::MeasureEstimateAccuracy(history.samples, history.shown);
  EXPECT_EQ(accuracy.runs, 30);
  // The first run's 50 % would be the worst if it still counted, so 0 shows that the run left out
  // is the oldest one.
  EXPECT_NEAR(*accuracy.worstErrorPercent, 0.0, 1e-9);
  const std::vector<history::ShownEstimate> shown = fixture.Shown(kT0, kT0 + 32 * kDay);
  report::EstimateAccuracyTally tally(shown);
  fixture.Stream(kT0, kT0 + 32 * kDay, tally);
  const report::EstimateAccuracy streamed = tally.Result();
  EXPECT_EQ(streamed.runs, 30);
  EXPECT_NEAR(*streamed.worstErrorPercent, 0.0, 1e-9);
  // One step each, all right.
  EXPECT_EQ(streamed.steps, 30);
  // The sum has to lose the dropped run's share too; a running total that kept it would read 50.
  EXPECT_NEAR(streamed.errorSumPercent, 0.0, 1e-9);
}

}  // namespace
