// What the estimate learns from the history: the typical power by profile
// and hour, the earlier charges' times to their limit; from samples, and
// from the file as the writer reads it.

#include "history/EstimateHistory.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kT0 = 1798761600;  // 2027-01-01 00:00 UTC
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;

history::BatteryIdentity Bat(const char* serial = "1") { return {"Model", serial, 57000}; }

history::Sample Sample(std::int64_t t, double wh, double w, const char* status, bool mains, const char* profile,
                       std::optional<std::int64_t> limit = std::nullopt, const char* serial = "1") {
  history::Sample s;
  s.battery = Bat(serial);
  s.time = t;
  s.energyMwh = std::llround(wh * 1000);
  s.fullMwh = 50000;
  s.designMwh = 57000;
  s.powerMw = std::llround((status == std::string("Discharging") ? -w : w) * 1000);
  s.status = status;
  s.mains = mains;
  s.profile = profile;
  s.endThreshold = limit;
  return s;
}

// A sample a minute on battery at `w` from `from` for `minutes`.
void Drain(std::vector<history::Sample>& samples, std::int64_t from, int minutes, double w, const char* profile,
           double startWh = 45) {
  for (int m = 0; m <= minutes; ++m)
    samples.push_back(Sample(from + m * kMinute, startWh - w * m / 60.0, w, "Discharging", false, profile));
}

TEST(EstimateHistory, TheTypicalPowerOfAProfileAroundAnHour) {
  std::vector<history::Sample> samples;
  // Three days: balanced at 8 W from 09:00 for two hours, power-saver at
  // 5 W from 14:00 for an hour.
  for (int d = 0; d < 3; ++d) {
    Drain(samples, kT0 + d * 24 * kHour + 9 * kHour, 120, 8.0, "balanced");
    Drain(samples, kT0 + d * 24 * kHour + 14 * kHour, 60, 5.0, "power-saver");
  }
  const history::EstimateHistory learned = history::LearnEstimateHistory(samples, 0);
  struct Case {
    const char* name;
    const char* profile;
    int hour;
    std::optional<double> w;
  };
  const Case cases[] = {
      {"the hour itself", "balanced", 9, 8.0},
      {"the hour after", "balanced", 11, 8.0},
      {"the profile at another hour", "balanced", 20, 8.0},
      {"the other profile", "power-saver", 14, 5.0},
      {"an unknown profile: all use", "performance", 9, (8.0 * 6 + 5.0 * 3) / 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> w = history::TypicalDischargeW(learned, c.profile, c.hour);
    ASSERT_EQ(w.has_value(), c.w.has_value());
    if (c.w) {
      EXPECT_NEAR(*w, *c.w, 0.01);
    }
  }
  // The local hour is the user's: at UTC+9, 09:00 UTC is 18:00.
  const history::EstimateHistory tokyo = history::LearnEstimateHistory(samples, 9 * 3600);
  EXPECT_NEAR(tokyo.profiles.front().byHour[18].seconds, 3 * kHour, 1);
  EXPECT_EQ(tokyo.profiles.front().byHour[9].seconds, 0);
}

// What is not use on battery teaches nothing: mains, a gap (asleep, the
// gadget stopped), a step of the gauge, or too little of it.
TEST(EstimateHistory, OnlyUseOnBatteryCounts) {
  struct Case {
    const char* name;
    void (*build)(std::vector<history::Sample>&);
    std::optional<double> w;
  };
  const Case cases[] = {
      {"twenty minutes: too little", [](std::vector<history::Sample>& s) { Drain(s, kT0, 20, 8.0, "balanced"); },
       std::nullopt},
      {"on mains",
       [](std::vector<history::Sample>& s) {
         for (int m = 0; m <= 60; ++m)
           s.push_back(Sample(kT0 + m * kMinute, 45 - m * 0.1, 6, "Discharging", true, "balanced"));
       },
       std::nullopt},
      {"an hour with a night's gap in it",
       [](std::vector<history::Sample>& s) {
         Drain(s, kT0, 60, 8.0, "balanced");
         Drain(s, kT0 + 10 * kHour, 60, 8.0, "balanced", 35);
       },
       8.0},
      {"a step of the gauge up and down",
       [](std::vector<history::Sample>& s) {
         Drain(s, kT0, 60, 8.0, "balanced");
         s[30].energyMwh = *s[30].energyMwh + 5000;
       },
       // Neither the minute up nor the minute down is use.
       8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<history::Sample> samples;
    c.build(samples);
    const std::optional<double> w =
        history::TypicalDischargeW(history::LearnEstimateHistory(samples, 0), "balanced", 0);
    ASSERT_EQ(w.has_value(), c.w.has_value());
    if (c.w) {
      EXPECT_NEAR(*w, *c.w, 0.05);
    }
  }
}

// A charge from `fromWh` at 30 W up to 36 Wh, 15 W from there, held at the
// limit of 80 % of 50 Wh once it is reached; a sample a minute.
std::int64_t ChargeTo80(std::vector<history::Sample>& samples, std::int64_t t, double fromWh,
                        const char* serial = "1") {
  double wh = fromWh;
  while (wh < 40) {
    const double w = wh < 36 ? 30 : 15;
    samples.push_back(Sample(t, wh, w, "Charging", true, "balanced", 80, serial));
    wh = std::min(40.0, wh + w / 60.0);
    t += kMinute;
  }
  samples.push_back(Sample(t, 40, 0, "Not charging", true, "balanced", 80, serial));
  return t;
}

TEST(EstimateHistory, TheEarlierChargesTimeFromEachPerCentToTheLimit) {
  std::vector<history::Sample> samples;
  ChargeTo80(samples, kT0, 20);
  ChargeTo80(samples, kT0 + 24 * kHour, 25);
  // Unplugged on the way: no end, nothing learned of it.
  for (int m = 0; m < 20; ++m)
    samples.push_back(Sample(kT0 + 48 * kHour + m * kMinute, 10 + m * 0.5, 30, "Charging", true, "balanced", 80));
  samples.push_back(Sample(kT0 + 48 * kHour + 20 * kMinute, 20, 8, "Discharging", false, "balanced", 80));
  const history::EstimateHistory learned = history::LearnEstimateHistory(samples, 0);
  const history::ChargeCurve* curve = history::ChargeCurveFor(learned, 80);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->charges, 2);
  EXPECT_EQ(history::ChargeCurveFor(learned, 100), nullptr);
  // Both charges passed 60 % (30 Wh) 12 minutes before 72 % and 16 more to
  // the limit, which charging stopped at between the last two samples.
  ASSERT_TRUE(curve->secondsToEnd[60]);
  EXPECT_NEAR(*curve->secondsToEnd[60], (12 + 16 - 0.5) * kMinute, 1e-9);
  ASSERT_TRUE(curve->powerW[75]);
  EXPECT_NEAR(*curve->powerW[75], 15, 1e-9);
  ASSERT_TRUE(curve->powerW[55]);
  EXPECT_NEAR(*curve->powerW[55], 30, 1e-9);
  // Only the first started below 45 %, and one charge alone is not enough.
  EXPECT_FALSE(curve->secondsToEnd[45]);
  EXPECT_TRUE(curve->secondsToEnd[55]);
}

// The writer learns it from the file it opens, every battery of a time
// together, and hands it to the tick once.
TEST(EstimateHistory, TheWriterLearnsFromTheFileAndHandsItOver) {
  testsupport::TempDir dir;
  const auto path = dir / history::kHistoryFileName;
  std::vector<history::Sample> samples;
  // Two batteries draining 4 W each, then charging side by side.
  for (int m = 0; m <= 90; ++m) {
    for (const char* serial : {"1", "2"}) {
      history::Sample s = Sample(kT0 + m * kMinute, 45 - 4.0 * m / 60, 4, "Discharging", false, "balanced");
      s.battery = Bat(serial);
      samples.push_back(s);
    }
  }
  for (int day = 1; day <= 2; ++day) {
    std::vector<history::Sample> first, second;
    ChargeTo80(first, kT0 + day * 24 * kHour, 20, "1");
    ChargeTo80(second, kT0 + day * 24 * kHour, 20, "2");
    samples.insert(samples.end(), first.begin(), first.end());
    samples.insert(samples.end(), second.begin(), second.end());
  }
  const std::int64_t now = kT0 + 3 * 24 * kHour;
  {
    history::Store store(path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    std::vector<history::Record> records(samples.begin(), samples.end());
    ASSERT_EQ(store.Write(records), history::WriteOutcome::Written);
    const std::optional<history::EstimateHistory> read = store.EstimateLessons(now, 0);
    ASSERT_TRUE(read);
    const std::optional<double> w = history::TypicalDischargeW(*read, "balanced", 0);
    ASSERT_TRUE(w);
    EXPECT_NEAR(*w, 8.0, 0.01);
    const history::ChargeCurve* curve = history::ChargeCurveFor(*read, 80);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->charges, 2);
    EXPECT_NEAR(*curve->powerW[50], 60, 1e-9);
    // Only the last days count.
    const std::optional<history::EstimateHistory> later =
        store.EstimateLessons(now + history::kLearnDays * 24 * kHour, 0);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->profiles.empty());
  }
  history::Recorder recorder(path, {});
  ASSERT_TRUE(recorder.Post(history::Event{now, history::events::kStart, "", std::nullopt}));
  ASSERT_TRUE(recorder.Flush(5000));
  const std::optional<history::EstimateHistory> handed = recorder.TakeEstimateLessons();
  ASSERT_TRUE(handed);
  EXPECT_NE(history::ChargeCurveFor(*handed, 80), nullptr);
  EXPECT_FALSE(recorder.TakeEstimateLessons()) << "handed over once";
}

}  // namespace
