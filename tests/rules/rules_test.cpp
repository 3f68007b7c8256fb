/*
 * Feeds hand-built ticks to DecideRules and compares the plan, the automatic mode flag and the
 * balloons it returns with expected values. Input builders start from a tick that triggers
 * nothing, so a table row spells out just what differs from it; the expected actions are built the
 * same way. A second helper runs ticks in sequence, because the announced step is an input of one
 * call and an output of the one before. The last tests call the text functions directly, with edge
 * numbers and in English; the texts before them are expected in Japanese.
 */
#include "rules/Rules.h"

#include "battery/BatteryReading.h"
#include "power/PowerPlans.h"
#include "support/InLanguage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Texts in failure messages as text; found by the test framework beside the type.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Bits of one power state, which rows combine with |: kOnLine | kDischarging is a machine on mains
// whose battery still drains.
constexpr std::uint32_t kOnLine = BATTERY_POWER_ON_LINE;
constexpr std::uint32_t kDischarging = BATTERY_DISCHARGING;
constexpr std::uint32_t kCharging = BATTERY_CHARGING;

// Title expected on a plan-change balloon, compared character for character.
const QString kPlanChanged = QStringLiteral("電源プランが変更されました");

// The word the tick gives the rules with a power state.
QString ChargeWordOf(std::uint32_t powerState) {
  // Discharging is tested first, so it wins if both bits are set. With neither bit, as with
  // kOnLine alone, the word is a null QString.
  if (powerState & kDischarging) return QStringLiteral("放");
  if (powerState & kCharging) return QStringLiteral("充");
  return QString();
}

// A quiet tick: balanced both times, 57 % both times, nothing to announce,
// automatic mode off.
RuleInputs Quiet(std::uint32_t powerState, double percent = 57.5, std::uint32_t previousState = ~0u) {
  // The default ~0u for previousState means "same as powerState", so a caller who leaves it out
  // gets a tick without a change of power source. Quiet(kDischarging, 57.5, kOnLine) is the tick
  // on which the plug was pulled.
  RuleInputs in;
  in.CurrentPlan = 1;
  in.PreviousPlan = 1;
  in.PowerState = powerState;
  in.PreviousPowerState = previousState == ~0u ? powerState : previousState;
  in.CapacityPercent = percent;
  in.PreviousCapacityPercent = percent;
  in.ChargeWord = ChargeWordOf(powerState);
  // The age of a balloon is counted back from this value: a LastBalloonTime of 992 is 8 s old and
  // stays, 991 is 9 s old and goes.
  in.Now = 1000;
  return in;
}

// Takes and returns a copy, so it can wrap Quiet inside a table row.
RuleInputs Auto(RuleInputs in) {
  in.AutoChange = true;
  return in;
}

// Sets the charge of the tick before, which the periodic rule compares with the current one. A
// previous charge of -1.0 stands for a first tick, when none was known yet.
RuleInputs From(RuleInputs in, double previousPercent) {
  in.PreviousCapacityPercent = previousPercent;
  return in;
}

// The other fields keep their defaults, so a row expecting a plan also checks that no balloon
// comes and that automatic mode is not switched on.
RuleActions Plan(PlanIndex plan) {
  RuleActions a;
  a.plan = plan;
  return a;
}

// Leaves the plan at its default, so a row expecting balloons also checks that no plan is chosen.
// The order matters: the balloons are compared index by index.
RuleActions Balloons(std::vector<Balloon> balloons) {
  RuleActions a;
  a.balloons = std::move(balloons);
  return a;
}

// The text comes first and the charge word second, as the title. Both are decoded as UTF-8, since
// the rows pass plain char literals with Japanese in them.
Balloon Charge(const char* text, const char* word) { return {QString::fromUtf8(text), QString::fromUtf8(word)}; }

// One row: the settings function changes a default SettingsGroup in place, so a row names just the
// settings it depends on.
struct Case {
  const char* name;
  RuleInputs in;
  std::function<void(SettingsGroup&)> settings;
  RuleActions expected;
};

// For rows that need the SettingsGroup as constructed, with limits of 30 and 80, plans 0, 1 and 2,
// and a step of 5.
void Defaults(SettingsGroup&) {}

TEST(Rules, DecisionTable) {
  // One row a line, so that the table reads as a table.
  // clang-format off
  const Case cases[] = {
      // Rule 5, by power source and charge band (limits 30 and 80; plans 0, 1, 2).
      {"mains with ChangePlanOnAC", Auto(Quiet(kOnLine)), [](SettingsGroup& s) { s.ChangePlanOnAC = true; s.PowerPlanOnAC = 0; }, Plan(0)},
      {"mains without ChangePlanOnAC", Auto(Quiet(kOnLine)), Defaults, {}},
      {"battery just below the first limit", Auto(Quiet(kDischarging, 29.99)), Defaults, Plan(0)},
      {"battery on the first limit", Auto(Quiet(kDischarging, 30.0)), Defaults, Plan(1)},
      {"battery just below the second limit", Auto(Quiet(kDischarging, 79.99)), Defaults, Plan(1)},
      {"battery on the second limit", Auto(Quiet(kDischarging, 80.0)), Defaults, Plan(2)},
      {"battery choice ignores ChangePlanOnBTCapacity", Auto(Quiet(kDischarging, 10.5)),
       [](SettingsGroup& s) { s.ChangePlanOnBTCapacity = false; }, Plan(0)},
      {"mains and discharging: the battery's choice alone", Auto(Quiet(kOnLine | kDischarging)),
       [](SettingsGroup& s) { s.ChangePlanOnAC = true; s.PowerPlanOnAC = 0; }, Plan(1)},
      {"mains and discharging, battery band names no plan", Auto(Quiet(kOnLine | kDischarging)),
       [](SettingsGroup& s) { s.ChangePlanOnAC = true; s.PowerPlanOnAC = 0; s.LimitPlanOnBT1 = 7; }, Plan(0)},
      {"mains plan naming no plan", Auto(Quiet(kOnLine)), [](SettingsGroup& s) { s.ChangePlanOnAC = true; s.PowerPlanOnAC = 255; }, {}},
      {"neither on line nor discharging", Auto(Quiet(0)), [](SettingsGroup& s) { s.ChangePlanOnAC = true; }, {}},
      {"charging on mains without ChangePlanOnAC", Auto(Quiet(kOnLine | kCharging)), Defaults, {}},
      {"automatic mode off", Quiet(kDischarging), [](SettingsGroup& s) { s.ChangePlanOnAC = true; }, {}},
      {"limits crossed, below both", Auto(Quiet(kDischarging, 50.5)),
       [](SettingsGroup& s) { s.LimitCapacityOnBT0 = 80; s.LimitCapacityOnBT1 = 30; }, Plan(0)},
      {"limits crossed, above both", Auto(Quiet(kDischarging, 85.5)),
       [](SettingsGroup& s) { s.LimitCapacityOnBT0 = 80; s.LimitCapacityOnBT1 = 30; }, Plan(2)},
      {"charge unknown: no battery choice", Auto(Quiet(kDischarging, -1.0)), Defaults, {}},

      // Rule 1.
      {"plan changed", [] { RuleInputs in = Quiet(kOnLine); in.PreviousPlan = 1; in.CurrentPlan = 0; return in; }(), Defaults,
       Balloons({{QStringLiteral("57% , バランス → 省電力"), kPlanChanged}})},
      {"plan changed to another plan", [] { RuleInputs in = Quiet(kOnLine); in.CurrentPlan = 255; return in; }(), Defaults,
       Balloons({{QStringLiteral("57% , バランス → "), kPlanChanged}})},
      {"plan changed, not announced", [] { RuleInputs in = Quiet(kOnLine); in.CurrentPlan = 2; return in; }(),
       [](SettingsGroup& s) { s.OnChangePowerPlan = false; }, {}},

      // Rule 2 (step 5).
      {"first tick at 80 %", From(Quiet(kDischarging, 80.0), -1.0), Defaults, Balloons({Charge("80% , バランス", "放")})},
      {"first tick at 81 %", From(Quiet(kDischarging, 81.0), -1.0), Defaults, {}},
      {"80.4 to 79.9", From(Quiet(kDischarging, 79.9), 80.4), Defaults, {}},
      {"76.1 to 75.9", From(Quiet(kDischarging, 75.9), 76.1), Defaults, Balloons({Charge("75% , バランス", "放")})},
      {"same whole per cent", From(Quiet(kDischarging, 75.1), 75.9), Defaults, {}},
      {"charging, OnCharge on", From(Quiet(kCharging, 60.0), 59.9), Defaults, Balloons({Charge("60% , バランス", "充")})},
      {"charging, OnCharge off", From(Quiet(kCharging, 60.0), 59.9), [](SettingsGroup& s) { s.OnCharge = false; }, {}},
      {"charging, OnDisharge off", From(Quiet(kCharging, 60.0), 59.9), [](SettingsGroup& s) { s.OnDisharge = false; }, {}},
      {"discharging, OnDisharge off", From(Quiet(kDischarging, 60.0), 61.0), [](SettingsGroup& s) { s.OnDisharge = false; }, {}},
      {"discharging, OnCharge off", From(Quiet(kDischarging, 60.0), 61.0), [](SettingsGroup& s) { s.OnCharge = false; },
       Balloons({Charge("60% , バランス", "放")})},
      {"full on mains", From(Quiet(kOnLine, 100.0), 99.9), Defaults, {}},
      {"step 0", From(Quiet(kDischarging, 60.0), 61.0), [](SettingsGroup& s) { s.BatteryCapacity = 0; }, {}},
      {"negative step", From(Quiet(kDischarging, 60.0), 61.0), [](SettingsGroup& s) { s.BatteryCapacity = -5; }, {}},
      {"step 1", From(Quiet(kDischarging, 57.9), 58.1), [](SettingsGroup& s) { s.BatteryCapacity = 1; },
       Balloons({Charge("57% , バランス", "放")})},
      {"charge lost", From(Quiet(kDischarging, -1.0), 57.0), [](SettingsGroup& s) { s.BatteryCapacity = 1; }, {}},
      {"both balloons, the charge one last",
       [] { RuleInputs in = From(Quiet(kDischarging, 55.0), 56.0); in.PreviousPlan = 2; return in; }(), Defaults,
       Balloons({{QStringLiteral("55% , 高パフォーマンス → バランス"), kPlanChanged}, Charge("55% , バランス", "放")})},

      // Rule 3 (8 seconds).
      {"balloon 8 s old stays", [] { RuleInputs in = Quiet(kOnLine); in.LastBalloonText = "x"; in.LastBalloonTime = 992; return in; }(),
       [](SettingsGroup& s) { s.AutoRemoveNotify = true; }, {}},
      {"balloon 9 s old goes", [] { RuleInputs in = Quiet(kOnLine); in.LastBalloonText = "x"; in.LastBalloonTime = 991; return in; }(),
       [](SettingsGroup& s) { s.AutoRemoveNotify = true; }, Balloons({Balloon{}})},
      {"balloon 9 s old, removal off", [] { RuleInputs in = Quiet(kOnLine); in.LastBalloonText = "x"; in.LastBalloonTime = 991; return in; }(),
       Defaults, {}},
      {"nothing shown", [] { RuleInputs in = Quiet(kOnLine); in.LastBalloonTime = 0; return in; }(),
       [](SettingsGroup& s) { s.AutoRemoveNotify = true; s.AutoRemoveSeconds = -1; }, {}},
      {"old balloon replaced this tick stays",
       [] { RuleInputs in = Quiet(kOnLine); in.CurrentPlan = 0; in.LastBalloonText = "x"; in.LastBalloonTime = 900; return in; }(),
       [](SettingsGroup& s) { s.AutoRemoveNotify = true; }, Balloons({{QStringLiteral("57% , バランス → 省電力"), kPlanChanged}})},

      // Rule 4, then rule 5 in the same tick.
      {"plug pulled", Quiet(kDischarging, 57.5, kOnLine | kCharging), [](SettingsGroup& s) { s.AutoPlanEnabledOnBT = true; },
       [] { RuleActions a = Plan(1); a.autoModeOn = true; return a; }()},
      {"plug pulled while in automatic mode", Auto(Quiet(kDischarging, 20.5, kOnLine)),
       [](SettingsGroup& s) { s.AutoPlanEnabledOnBT = true; }, [] { RuleActions a = Plan(0); a.autoModeOn = true; return a; }()},
      {"still discharging", Quiet(kDischarging, 57.5, kDischarging), [](SettingsGroup& s) { s.AutoPlanEnabledOnBT = true; }, {}},
      {"plug pulled, not enabled", Quiet(kDischarging, 57.5, kOnLine), Defaults, {}},
      {"plug put in", Quiet(kOnLine, 57.5, kDischarging), [](SettingsGroup& s) { s.AutoPlanEnabledOnBT = true; }, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Made anew for each row, so that settings changed by one row cannot reach the next.
    SettingsGroup settings;
    c.settings(settings);
    const RuleActions actions = DecideRules(c.in, settings);
    // EXPECT lets the remaining checks and rows run after a mismatch; the row's name in the
    // message tells which one failed.
    EXPECT_EQ(actions.plan, c.expected.plan) << c.name;
    EXPECT_EQ(actions.autoModeOn, c.expected.autoModeOn) << c.name;
    // Must be an ASSERT: the loop below indexes the expected balloons by the actual count and
    // would read past their end if the sizes differed. A mismatch here ends the whole test, so
    // later rows are not run.
    ASSERT_EQ(actions.balloons.size(), c.expected.balloons.size()) << c.name;
    for (std::size_t i = 0; i < actions.balloons.size(); ++i) {
      EXPECT_EQ(actions.balloons[i].text, c.expected.balloons[i].text) << c.name;
      EXPECT_EQ(actions.balloons[i].title, c.expected.balloons[i].title) << c.name;
    }
  }
}

// The periodic balloons of a run of ticks, each tick's charge after the one
// before, the announced step carried from one tick to the next as the model
// carries it.
std::vector<QString> PeriodicBalloons(const std::vector<std::pair<std::uint32_t, double>>& ticks,
                                      const SettingsGroup& settings = {}) {
  std::vector<QString> texts;
  // Empty until a step has been announced, which is how a run starts.
  std::optional<int> announced;
  // Makes the first tick one without a known previous charge, so a run that starts on a step
  // announces it at once.
  double previous = -1.0;
  for (const auto& [state, percent] : ticks) {
    // Quiet sets the previous power state equal to the current one, so a run going from
    // discharging to charging shows the rules no change of source. The plan stays the same too,
    // which keeps plan-change balloons out of the result.
    RuleInputs in = From(Quiet(state, percent), previous);
    in.AnnouncedStep = announced;
    const RuleActions actions = DecideRules(in, settings);
    for (const Balloon& b : actions.balloons) texts.push_back(b.text);
    // Without this hand-over each tick would look as if nothing had been announced, and a
    // jittering charge would be announced again and again.
    announced = actions.announcedStep;
    previous = percent;
  }
  return texts;
}

// Traces the second run: 10.1 counts as 10 and is announced; 9.9 and 10.1 in turn stay silent,
// being less than a step of 5 away. At 5.1 the whole per cent is 5, a full step from 10, so it is
// announced and becomes the new reference. Charging back to 10.1 is again a full step away. In the
// third run 6.5 is less than a step below 10, so the return to 10.0 is silent.
TEST(Rules, AStepIsAnnouncedOnceUntilTheChargeHasMovedAWholeStepAway) {
  struct Run {
    const char* name;
    std::vector<std::pair<std::uint32_t, double>> ticks;
    std::vector<QString> texts;
  };
  // Even seconds read 10.1 and odd ones 9.9, so the whole per cent flips between 10 and 9 on every
  // tick.
  std::vector<std::pair<std::uint32_t, double>> jitter;
  for (int second = 0; second < 40; ++second) jitter.push_back({kDischarging, second % 2 == 0 ? 10.1 : 9.9});
  std::vector<std::pair<std::uint32_t, double>> drainAndCharge = jitter;
  // Drains to 5.1, then jitters across 5 % as it did across 10 %.
  for (const double p : {8.0, 7.0, 6.0, 5.1, 4.9, 5.1, 4.9}) drainAndCharge.push_back({kDischarging, p});
  // The charging bit matters here: on mains with neither bit set, as in the table's "full on
  // mains" row, nothing is announced.
  for (const double p : {6.0, 8.0, 9.9, 10.1, 9.9}) drainAndCharge.push_back({kOnLine | kCharging, p});
  const QString ten = QStringLiteral("10% , バランス");
  const QString five = QStringLiteral("5% , バランス");
  const Run runs[] = {
      {"a charge jittering across 10 % for 40 s", jitter, {ten}},
      {"a whole step away (5) is the next step; charging back to 10 % is a step from 5 again",
       drainAndCharge,
       {ten, five, ten}},
      {"back to 10 % less than a step below it stays quiet",
       {{kDischarging, 10.1}, {kDischarging, 9.0}, {kDischarging, 6.5}, {kOnLine | kCharging, 10.0}},
       {ten}},
      {"the steps of a plain drain are all announced",
       {{kDischarging, 16.0}, {kDischarging, 15.0}, {kDischarging, 12.0}, {kDischarging, 10.0}, {kDischarging, 5.0}},
       {QStringLiteral("15% , バランス"), ten, five}},
  };
  // Compares whole lists, so an extra, missing or misplaced balloon fails the run.
  for (const Run& r : runs) EXPECT_EQ(PeriodicBalloons(r.ticks), r.texts) << r.name;
}

// Converting a NaN, or a double beyond the range of int, to int is undefined in C++, so such
// values need handling before the cast. The expected results are -1 for NaN and the nearest int
// limit for the rest: 4.2e11 becomes INT_MAX. A negative result is shown as "-", which covers the
// unknown charge of -1.0.
TEST(Rules, PercentTextsNeverConvertAnUndefinedNumber) {
  const double nan = std::nan("");
  // HUGE_VAL is positive infinity where doubles follow IEEE 754.
  const double inf = HUGE_VAL;
  struct PercentCase {
    double percent;
    int truncated;
    const char* text;
  };
  const PercentCase cases[] = {
      {99.9, 99, "99%"},    {0.0, 0, "0%"},
      {100.0, 100, "100%"}, {-1.0, -1, "-"},
      {nan, -1, "-"},       {inf, INT_MAX, "2147483647%"},
      {-inf, INT_MIN, "-"}, {4.2e11, INT_MAX, "2147483647%"},
  };
  for (const PercentCase& c : cases) {
    EXPECT_EQ(TruncatedPercent(c.percent), c.truncated) << c.percent;
    // Goes through std::string so that the comparison with the char pointer is one of contents,
    // not of addresses.
    EXPECT_EQ(PercentText(c.percent).toStdString(), c.text) << c.percent;
  }
}

TEST(Rules, BalloonsInEnglish) {
  // Needs a name: an unnamed temporary would be destroyed at the end of this line, before the
  // texts are made.
  const testsupport::InLanguage english(language::Language::English);
  EXPECT_EQ(PlanName(0), QStringLiteral("Power saver"));
  EXPECT_EQ(PlanName(1), QStringLiteral("Balanced"));
  EXPECT_EQ(PlanName(2), QStringLiteral("Performance"));
  // 85.4 is cut to 85, not rounded; the old plan comes before the new one.
  const Balloon changed = PlanChangedBalloon(85.4, 1, 2);
  EXPECT_EQ(changed.text, QStringLiteral("85%, Balanced → Performance")) << "no blank before the comma";
  EXPECT_EQ(changed.title, QStringLiteral("Power plan changed"));
  // The caller supplies the charge word and it becomes the title unchanged; the plan name in the
  // text is what follows the language.
  const Balloon step = ChargeBalloon(80.0, 0, QStringLiteral("Discharging"));
  EXPECT_EQ(step.text, QStringLiteral("80%, Power saver"));
  EXPECT_EQ(step.title, QStringLiteral("Discharging"));
}

}  // namespace
