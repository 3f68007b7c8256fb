// The battery figures for Prometheus: the text format, the figures gathered
// from histories written by the real store, and the same figures as the
// battery report's.

#include "report/Metrics.h"
#include "ReportFixture.h"
#include "report/Exposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace reportfixture;
namespace exposition = report::exposition;

// getline drops the line feed and yields nothing after a final one, so text that ends in a line
// feed gives no empty last line and empty text gives no lines. A blank line in the middle stays,
// as an empty string.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The series lines, without the comments.
std::vector<std::string> SeriesLines(const std::string& text) {
  std::vector<std::string> series;
  for (const std::string& line : Lines(text)) {
    // With a start position of 0, rfind can match at the beginning of the line alone, which makes
    // this a prefix test.
    if (line.rfind('#', 0) != 0) series.push_back(line);
  }
  return series;
}

// Each family once, its HELP then its TYPE line, then only its own series.
void ExpectWellFormed(const std::string& text) {
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with its own
  // checks. Empty text passes.
  ASSERT_TRUE(text.empty() || text.back() == '\n');
  std::set<std::string> seen;
  std::string current;
  std::string helped;
  for (const std::string& line : Lines(text)) {
    SCOPED_TRACE(line);
    if (line.rfind("# HELP ", 0) == 0) {
      // The name starts after the seven characters of "# HELP " and runs to the next space: "#
      // HELP x_ratio Two known" gives x_ratio.
      helped = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_TRUE(seen.insert(helped).second) << "a family twice";
      // No family is open until its TYPE line has come, so a series straight after HELP fails the
      // ASSERT below.
      current.clear();
    } else if (line.rfind("# TYPE ", 0) == 0) {
      // The space is compared as well, so that a TYPE line for a longer name, such as
      // x_ratio_total after x_ratio, does not pass as a match.
      EXPECT_EQ(line.substr(7, helped.size() + 1), helped + " ");
      current = helped;
    } else {
      ASSERT_FALSE(current.empty()) << "a series before its family's TYPE";
      // The name ends at the brace when the series has labels and at the space before the value
      // when it has none.
      const std::string name = line.substr(0, line.find_first_of("{ "));
      // A summary's sum and count carry the family's name with a suffix and have no HELP or TYPE
      // of their own.
      EXPECT_TRUE(name == current || name == current + "_sum" || name == current + "_count");
    }
  }
}

// The case with backslash, quote and line feed together guards against escaping twice: three
// characters must become six. Replacing quotes first and backslashes afterwards would double the
// backslash just added. Tabs and text outside ASCII pass through unchanged.
TEST(Exposition, LabelValuesEscapeBackslashQuoteAndLineFeed) {
  const struct {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"45N1001", "45N1001"},
      {"a\"b", "a\\\"b"},
      {"C:\\bat", "C:\\\\bat"},
      {"two\nlines", "two\\nlines"},
      {"\\\"\n", "\\\\\\\"\\n"},
      {"電池 #2\t", "電池 #2\t"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(exposition::EscapeLabelValue(c.value), c.escaped);
  }
  // In HELP text a quote needs no escape, as nothing there is quoted; backslash and line feed
  // still do, since a raw line feed would end the comment line.
  EXPECT_EQ(exposition::EscapeHelp("a \"quoted\" \\ and\nmore"), "a \"quoted\" \\\\ and\\nmore");
}

TEST(Exposition, NumbersAsPrometheusReadsThem) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {57.02, "57.02"},
      {-0.045, "-0.045"},
      {0.9, "0.9"},
      {1798761600, "1798761600"},
      {2.5e-7, "2.5e-07"},
      {50160.0 / 57020.0, "0.879691336373202"},
  };
  // The text is compared exactly. The last case needs fifteen significant digits; a stream's
  // default six would turn 1798761600 into 1.79876e+09, while seventeen would print 0.9 as
  // 0.90000000000000002.
  for (const auto& c : cases) EXPECT_EQ(exposition::Number(c.value), c.text);
}

// Empty, NaN and infinite values count as unknown, but 0 is a known value and stays. A family left
// with no series loses its HELP and TYPE lines too, as y_seconds does.
TEST(Exposition, UnknownValuesAndFamiliesLeftWithoutAnyAreLeftOut) {
  const std::vector<exposition::Family> families = {
      {"x_ratio",
       "Two known, three not.",
       exposition::Kind::Gauge,
       {{{{"battery", "A"}}, 0.5},
        {{{"battery", "B"}}, std::nullopt},
        {{{"battery", "C"}}, std::numeric_limits<double>::quiet_NaN()},
        {{{"battery", "D"}}, std::numeric_limits<double>::infinity()},
        {{{"battery", "E"}}, 0.0}}},
      {"y_seconds", "None known.", exposition::Kind::Gauge, {{{}, std::nullopt}}},
      {"z_total", "A counter with two labels.", exposition::Kind::Counter, {{{{"a", "1"}, {"b", "x\"y"}}, 7.0}}},
      {"e_ratio",
       "A summary.",
       exposition::Kind::Summary,
       {{{{"quantile", "0.5"}}, 0.25}, {{}, 1.5, "_sum"}, {{}, 6.0, "_count"}}},
  };
  // One string for the whole output, so the order of families and series, the suffixes of the
  // summary and the final line feed are all fixed here.
  EXPECT_EQ(exposition::Text(families),
            "# HELP x_ratio Two known, three not.\n"
            "# TYPE x_ratio gauge\n"
            "x_ratio{battery=\"A\"} 0.5\n"
            "x_ratio{battery=\"E\"} 0\n"
            "# HELP z_total A counter with two labels.\n"
            "# TYPE z_total counter\n"
            "z_total{a=\"1\",b=\"x\\\"y\"} 7\n"
            "# HELP e_ratio A summary.\n"
            "# TYPE e_ratio summary\n"
            "e_ratio{quantile=\"0.5\"} 0.25\n"
            "e_ratio_sum 1.5\n"
            "e_ratio_count 6\n");
}

report::MetricBattery Battery(const char* label, std::int64_t fullMwh) {
  report::MetricBattery battery;
  battery.label = label;
  // Filled by position, so a change to the row's member order changes what these numbers mean. The
  // 10.0 is the same for both batteries, while B is expected at 0.8: the ratio has to come from
  // 40000 / 50000.
  battery.row = {label, "45N1001", 50000, fullMwh, 10.0, 123, 80};
  battery.trend.percentPerYear = -4.5;
  // A day number, not seconds. Times 86400 it gives back 1798761600, because kT0 falls on the
  // start of a day; the last sample's time therefore shows the same number.
  battery.trend.reaches80Day = kT0 / kDay;
  battery.chargeLimitPercent = 80;
  return battery;
}

TEST(MetricsText, EveryFigureInBaseUnitsAndNothingWhereNothingIsKnown) {
  report::MetricFigures all;
  all.batteries = {Battery("A", 45000), Battery("B", 40000)};
  // The row of B still ends in 80, yet no limit series is expected for it: the series follows this
  // field and not the row.
  all.batteries[1].chargeLimitPercent.reset();
  all.lastSample = kT0;
  all.lastSleepDrainMw = 410;
  all.sleepDrainMedianMw = 380;
  all.sleeps = 12;
  // Hours become seconds and mWh become Wh: 2.5 h is 9000 s and 15000 mWh is 15 Wh.
  all.profiles = {{"power-saver", 1.0, 4000, 4000.0, std::nullopt}, {"balanced", 2.5, 15000, 6000.0, std::nullopt}};
  // Percentages become ratios: the median 8.5 is quantile 0.5 at 0.085, the worst 20 is quantile 1
  // at 0.2, and the error sum 40 is 0.4. The summary's count is the 4 steps, not the 3 runs, so
  // that sum over count is the mean error of a step.
  all.accuracy = {3, 8.5, 20.0, 4, 40.0, std::nullopt, {}};
  // Taken from the program itself, so a new version number does not break the expected lines.
  const std::string version = std::string("lumivex_info{version=\"") + report::ProgramVersion() + "\"} 1";
  const struct {
    const char* name;
    report::MetricFigures figures;
    std::vector<std::string> series;
  } cases[] = {
      {"every figure known, two batteries",
       all,
       {
           "lumivex_battery_energy_full_wh{battery=\"A\"} 45",
           "lumivex_battery_energy_full_wh{battery=\"B\"} 40",
           "lumivex_battery_energy_full_design_wh{battery=\"A\"} 50",
           "lumivex_battery_energy_full_design_wh{battery=\"B\"} 50",
           "lumivex_battery_health_ratio{battery=\"A\"} 0.9",
           "lumivex_battery_health_ratio{battery=\"B\"} 0.8",
           "lumivex_battery_cycles_total{battery=\"A\"} 123",
           "lumivex_battery_cycles_total{battery=\"B\"} 123",
           "lumivex_battery_health_trend_ratio_per_year{battery=\"A\"} -0.045",
           "lumivex_battery_health_trend_ratio_per_year{battery=\"B\"} -0.045",
           "lumivex_battery_projected_80_percent_timestamp_seconds{battery=\"A\"} 1798761600",
           "lumivex_battery_projected_80_percent_timestamp_seconds{battery=\"B\"} 1798761600",
           "lumivex_charge_limit_ratio{battery=\"A\"} 0.8",
           "lumivex_sleep_drain_watts 0.41",
           "lumivex_sleep_drain_watts_median7d 0.38",
           "lumivex_sleeps_total 12",
           "lumivex_on_battery_seconds_total{profile=\"power-saver\"} 3600",
           "lumivex_on_battery_seconds_total{profile=\"balanced\"} 9000",
           "lumivex_discharge_energy_wh_total{profile=\"power-saver\"} 4",
           "lumivex_discharge_energy_wh_total{profile=\"balanced\"} 15",
           "lumivex_estimate_error_ratio{quantile=\"0.5\"} 0.085",
           "lumivex_estimate_error_ratio{quantile=\"1\"} 0.2",
           "lumivex_estimate_error_ratio_sum 0.4",
           "lumivex_estimate_error_ratio_count 4",
           version,
           "lumivex_history_last_sample_timestamp_seconds 1798761600",
       }},
      // A history with no sample yet: not even the time of one.
      {"nothing known", {}, {"lumivex_sleeps_total 0", version}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = report::MetricsText(c.figures);
    ExpectWellFormed(text);
    // Compared in order: families follow one another in a fixed sequence, with the batteries in
    // the order given inside each.
    EXPECT_EQ(SeriesLines(text), c.series) << text;
  }
}

// Samples of the newest moment, and of one before it.
struct BatteryCase {
  const char* name;
  std::vector<history::Sample> earlier;
  std::vector<history::Sample> newest;
  std::vector<std::string> batterySeries;  // every series with a battery label
};

// The design energy comes from the identity, so the two always agree in these samples. The default
// of 45000 over 50000 gives the 0.9 that Known() expects.
history::Sample Of(history::BatteryIdentity battery, std::int64_t t, std::int64_t fullMwh = 45000) {
  history::Sample s = Discharge(t, 30000, 5000, "balanced", fullMwh);
  s.battery = battery;
  s.designMwh = battery.designMwh;
  s.cycles = 7;
  return s;
}

history::Sample Unknowing(history::Sample s) {
  // The design energy is held in the identity as well as in the sample, so both are cleared: zero
  // in the one, empty in the other.
  s.battery.designMwh = 0;
  s.fullMwh.reset();
  s.designMwh.reset();
  s.cycles.reset();
  return s;
}

history::Sample Limited(history::Sample s, std::int64_t percent) {
  s.endThreshold = percent;
  return s;
}

history::Sample Cycles(history::Sample s, std::int64_t cycles) {
  s.cycles = cycles;
  return s;
}

// The label has to be given already escaped, and full in Wh. The order of the four lines matters:
// the case with 0 cycles takes the first three by index to leave out the cycles.
std::vector<std::string> Known(const char* label, const char* full = "45", const char* ratio = "0.9") {
  const std::string l = std::string("{battery=\"") + label + "\"} ";
  return {"lumivex_battery_energy_full_wh" + l + full, "lumivex_battery_energy_full_design_wh" + l + "50",
          "lumivex_battery_health_ratio" + l + ratio, "lumivex_battery_cycles_total" + l + "7"};
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A label is the serial, or the model where the serial is empty, with #2 added when that name is
// already taken. Without the suffix both batteries would write the same series twice, which
// Prometheus does not accept.
TEST(MetricFigures, TheBatteriesInTheMachineAtTheNewestSampleEachUnderItsOwnLabel) {
  const history::BatteryIdentity a{"45N1001", "12345", 50000}, b{"L20M2PF0", "777", 50000};
  // With no serial, the design energy is all that tells these two apart, hence 50001. It shows in
  // the second one's figures: 50.001 Wh, and 45000 / 50001 = 0.899982000359993.
  const history::BatteryIdentity noSerial{"DELL 8P6X6", "", 50000}, twin{"DELL 8P6X6", "", 50001};
  // Quote, backslash and line feed in one serial check that a label read from the store is escaped
  // on its way into the text.
  const history::BatteryIdentity odd{"45N1001", "a\"b\\c\nd", 50000};
  // A minute after kT0, where the earlier samples sit, so a battery seen at kT0 alone is not part
  // of the newest moment.
  const std::int64_t t = kT0 + 60;
  const BatteryCase cases[] = {
      {"one battery", {}, {Of(a, t)}, Known("12345")},
      {"two batteries", {}, {Of(a, t), Of(b, t, 40000)}, Joined(Known("12345"), Known("777", "40", "0.8"))},
      {"a battery without serial goes by its model", {}, {Of(noSerial, t)}, Known("DELL 8P6X6")},
      {"two of one model without serial, told apart",
       {},
       {Of(noSerial, t), Of(twin, t)},
       Joined(Known("DELL 8P6X6"), {"lumivex_battery_energy_full_wh{battery=\"DELL 8P6X6#2\"} 45",
                                    "lumivex_battery_energy_full_design_wh{battery=\"DELL 8P6X6#2\"} 50.001",
                                    "lumivex_battery_health_ratio{battery=\"DELL 8P6X6#2\"} 0.899982000359993",
                                    "lumivex_battery_cycles_total{battery=\"DELL 8P6X6#2\"} 7"})},
      {"quotes, backslashes and line feeds escaped", {}, {Of(odd, t)}, Known("a\\\"b\\\\c\\nd")},
      {"a battery taken out is gone", {Of(a, kT0), Of(b, kT0)}, {Of(b, t)}, Known("777")},
      {"energies, health and cycles unknown: left out", {}, {Unknowing(Of(a, t))}, {}},
      {"cycles of 0: not counted by the battery",
       {},
       {Cycles(Of(a, t), 0)},
       {Known("12345")[0], Known("12345")[1], Known("12345")[2]}},
      {"a charge limit in force",
       {},
       {Limited(Of(a, t), 80)},
       Joined(Known("12345"), {"lumivex_charge_limit_ratio{battery=\"12345\"} 0.8"})},
      {"a limit of 100 % stops nothing", {}, {Limited(Of(a, t), 100)}, Known("12345")},
  };
  for (const BatteryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    fixture.Write({c.earlier.begin(), c.earlier.end()});
    fixture.Write({c.newest.begin(), c.newest.end()});
    // The time asked for is that of the newest sample itself, which still has to be included.
    const auto figures = report::LoadMetricFigures(fixture.Path(), t).figures;
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->lastSample, t);
    const std::string text = report::MetricsText(*figures);
    ExpectWellFormed(text);
    std::vector<std::string> battery;
    for (const std::string& line : SeriesLines(text)) {
      // Picks out the series whose first label is the battery; sleeps, profiles and the version
      // line are left aside, as the cases do not list them.
      if (line.find("{battery=") != std::string::npos) battery.push_back(line);
    }
    std::vector<std::string> want = c.batterySeries;
    // Both sides are sorted because Known() groups the lines by battery, while the text groups
    // them by family.
    std::sort(want.begin(), want.end());
    std::sort(battery.begin(), battery.end());
    EXPECT_EQ(battery, want) << text;
  }
}

// The same history as the battery report has it: the metrics take their
// figures from the report's functions, streamed.
TEST(MetricFigures, TheReportsFiguresOfARichHistory) {
  Fixture fixture;
  // Half a minute after the last sample, so the check on lastSample at the end can tell the
  // sample's time from the time of the call.
  const std::int64_t now = RichHistory(fixture) + 30;
  const auto figures = report::LoadMetricFigures(fixture.Path(), now).figures;
  const auto reported = report::LoadFigures(fixture.Path(), now).figures;
  ASSERT_TRUE(figures);
  ASSERT_TRUE(reported);

  // An ASSERT, because the first battery is taken by index right after it.
  ASSERT_EQ(figures->batteries.size(), 1u);
  const report::MetricBattery& battery = figures->batteries[0];
  EXPECT_EQ(battery.label, "12345");
  EXPECT_EQ(battery.row.fullMwh, reported->batteries[0].fullMwh);
  EXPECT_EQ(battery.row.designMwh, reported->batteries[0].designMwh);
  EXPECT_EQ(battery.row.cycles, reported->batteries[0].cycles);
  ASSERT_TRUE(battery.trend.percentPerYear);
  // Compared to within a few units in the last place, which leaves room for rounding; the medians
  // and worst errors further down have to be equal exactly.
  EXPECT_DOUBLE_EQ(*battery.trend.percentPerYear, *reported->trend.percentPerYear);
  // Compares the optionals themselves, so a day missing on both sides also counts as agreement.
  EXPECT_EQ(battery.trend.reaches80Day, reported->trend.reaches80Day);
  EXPECT_FALSE(battery.chargeLimitPercent);

  ASSERT_EQ(figures->profiles.size(), reported->profiles.size());
  for (std::size_t i = 0; i < figures->profiles.size(); ++i) {
    SCOPED_TRACE(figures->profiles[i].profile);
    EXPECT_EQ(figures->profiles[i].profile, reported->profiles[i].profile);
    EXPECT_DOUBLE_EQ(figures->profiles[i].hoursOnBattery, reported->profiles[i].hoursOnBattery);
    EXPECT_DOUBLE_EQ(figures->profiles[i].energyMwh, reported->profiles[i].energyMwh);
    // Two zeros would agree as well, so this makes sure that the profile really has energy to
    // compare; the check on runs below does the same for the accuracy.
    EXPECT_GT(figures->profiles[i].energyMwh, 0);
  }
  EXPECT_EQ(figures->accuracy.runs, reported->accuracy.runs);
  EXPECT_GT(figures->accuracy.runs, 0);
  EXPECT_EQ(figures->accuracy.medianErrorPercent, reported->accuracy.medianErrorPercent);
  EXPECT_EQ(figures->accuracy.worstErrorPercent, reported->accuracy.worstErrorPercent);
  EXPECT_EQ(figures->accuracy.steps, reported->accuracy.steps);
  EXPECT_DOUBLE_EQ(figures->accuracy.errorSumPercent, reported->accuracy.errorSumPercent);

  // Two sleeps: a night on battery (1 Wh in 6 h), then one on mains,
  // the last, which has no drain.
  EXPECT_EQ(figures->sleeps, 2);
  // The figure belongs to the last sleep alone: the earlier night's drain must not stand in for
  // it.
  EXPECT_FALSE(figures->lastSleepDrainMw);
  ASSERT_TRUE(figures->sleepDrainMedianMw);
  // One sleep has a drain, so the median is that one: 1000 mWh over 6 h, about 166.7 mW. The sleep
  // on mains is counted but must not enter as 0, which would halve it.
  EXPECT_NEAR(*figures->sleepDrainMedianMw, 1000.0 / 6, 1e-9);
  EXPECT_EQ(figures->lastSample, now - 30);
}

TEST(MetricFigures, TheWeeksSleepsMakeTheMedianAndTheLastItsOwnFigure) {
  Fixture fixture;
  const std::int64_t now = kT0 + 30 * kDay;
  std::vector<history::Record> records;
  // A night each day, draining 100 mW more each night; nine nights, the
  // first two more than a week ago.
  for (int d = 0; d < 9; ++d) {
    // The nights run from nine days ago to one day ago, oldest first. The third begins exactly
    // seven days before now and has to count: without it the median would be 650.
    const std::int64_t night = now - (9 - d) * kDay;
    records.push_back(history::SleepStart{night, false, false, {{Bat(), 40000, 50000}}});
    // The second value repeats the start time and ties the end to its SleepStart. Each sleep lasts
    // one hour, so the mWh lost equal the mean drain in mW: 100 for the first night, 900 for the
    // last.
    records.push_back(history::SleepEnd{night + 3600, night, false, {{Bat(), 40000 - 100 * (d + 1), 50000}}});
  }
  records.push_back(Discharge(now - 60, 30000, 5000, "balanced"));
  fixture.Write(records);
  const auto figures = report::LoadMetricFigures(fixture.Path(), now).figures;
  ASSERT_TRUE(figures);
  // The count covers the whole history; the week limits the median alone.
  EXPECT_EQ(figures->sleeps, 9);
  EXPECT_NEAR(*figures->lastSleepDrainMw, 900, 1e-9);
  // 300 to 900 mW: the nights of the last seven days.
  EXPECT_NEAR(*figures->sleepDrainMedianMw, 600, 1e-9);
}

// Two outcomes a caller has to tell apart: a store that was read and holds nothing still gives
// figures, with their fields empty, while a missing file gives no figures at all.
TEST(MetricFigures, AnEmptyHistoryKnowsNothingAndNoFileIsNoFigures) {
  Fixture fixture;
  const report::LoadedMetrics loaded = report::LoadMetricFigures(fixture.Path(), kT0);
  EXPECT_EQ(loaded.outcome, history::ReadOutcome::Read);
  // Asserted before the figures are dereferenced below.
  ASSERT_TRUE(loaded.figures);
  EXPECT_TRUE(loaded.figures->batteries.empty());
  EXPECT_FALSE(loaded.figures->lastSample);
  // A name beside the fixture's own store, so the folder exists and just the file is missing.
  const report::LoadedMetrics none = report::LoadMetricFigures(fixture.Path().parent_path() / "none.sqlite", kT0);
  EXPECT_EQ(none.outcome, history::ReadOutcome::Missing);
  EXPECT_FALSE(none.figures);
}

}  // namespace
