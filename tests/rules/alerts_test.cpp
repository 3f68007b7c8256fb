/*
 * Checks which balloons the battery's charge, the kernel's charge limit and the peripherals'
 * charge give, and when each may come again. The decisions keep nothing themselves: each call
 * takes an AlertState and returns the next one, which the caller must pass to the following call,
 * or a warning would repeat on every tick. AlertTitles does this for runs of battery ticks, and a
 * small lambda does it for devices. Several tests sit right on a level, as a level is crossed only
 * below it and a re-arm counts from exactly three points above. One test also takes the same per
 * cents through DecideRules, so that all the texts and limits agree.
 */
#include "rules/Alerts.h"
#include "support/InLanguage.h"

#include "battery/BatteryReading.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <optional>
#include <ostream>
#include <vector>

// Texts in failure messages as text; found by the test framework beside the type.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// The power states are bits: kOnLine | kCharging is charging on mains, kOnLine alone is idle on
// mains, and kDischarging is used without kOnLine.
constexpr std::uint32_t kOnLine = BATTERY_POWER_ON_LINE;
constexpr std::uint32_t kDischarging = BATTERY_DISCHARGING;
constexpr std::uint32_t kCharging = BATTERY_CHARGING;
const QString kLowTitle = QStringLiteral("バッテリー残量が少なくなりました");
const QString kCriticalTitle = QStringLiteral("バッテリー残量がわずかです");
const QString kLimitTitle = QStringLiteral("充電の上限に達しました");
const QString kDeviceTitle = QStringLiteral("周辺機器のバッテリー残量が少なくなりました");

// The titles of the alerts a run of ticks shows, one entry per tick that
// showed one. A tick comes a second after the one before, or at its time.
struct Tick {
  std::uint32_t state;
  // A negative charge stands for an unknown one and must not count as below a level.
  double percent;
  // The kernel's charge limit in per cent. Without one, a stop in charging says nothing about a
  // limit.
  std::optional<int> threshold = std::nullopt;
  std::optional<std::int64_t> time = std::nullopt;
};
std::vector<QString> AlertTitles(const std::vector<Tick>& ticks, const AlertSettings& settings = {}) {
  std::vector<QString> titles;
  AlertState state;
  // Starts with nothing shown, and so with each alert ready to come.
  std::uint32_t previous = ticks.empty() ? 0 : ticks.front().state;
  // The first tick's state also serves as its previous one, so a run never begins with a change of
  // state. The clock starts at 1000, which makes the first tick without a time of its own 1001.
  std::int64_t now = 1000;
  for (const Tick& t : ticks) {
    // A tick's own time also moves the clock for those after it, and may move it backwards.
    now = t.time.value_or(now + 1);
    const AlertDecision d = DecideAlerts({t.state, previous, t.percent, t.threshold, now}, state, settings);
    if (d.alert) titles.push_back(d.alert->balloon.title);
    // Taken over on ticks without an alert too, as those are the ones that re-arm a level or count
    // the time on mains.
    state = d.state;
    previous = t.state;
  }
  return titles;
}

TEST(Alerts, ADischargeCrossingTenAndFiveGivesOneBalloonEach) {
  std::vector<Tick> ticks;
  // Quarters are exact in binary, so the run meets 10.0 and 5.0 exactly. Neither is below its
  // level: the low alert comes at 9.75 and the critical one at 4.75.
  for (double p = 12.0; p > 2.0; p -= 0.25) ticks.push_back({kDischarging, p});
  EXPECT_EQ(AlertTitles(ticks), (std::vector<QString>{kLowTitle, kCriticalTitle}));
}

TEST(Alerts, AlertsNameTheChargeAndTheirKind) {
  const AlertDecision low = DecideAlerts({kDischarging, kDischarging, 9.7, {}}, {}, {});
  ASSERT_TRUE(low.alert);
  // The fraction is dropped, not rounded: 9.7 reads 9%, so the text never names a charge at or
  // above the level it warns about.
  EXPECT_EQ(low.alert->balloon.text, QStringLiteral("9% , 電源に接続してください"));
  EXPECT_EQ(low.alert->kind, AlertKind::Low);
  // Goes on from the low alert's state: having shown the low alert must not hold back the critical
  // one.
  const AlertDecision critical = DecideAlerts({kDischarging, kDischarging, 4.2, {}}, low.state, {});
  ASSERT_TRUE(critical.alert);
  EXPECT_EQ(critical.alert->balloon.text, QStringLiteral("4% , すぐに電源に接続してください"));
  EXPECT_EQ(critical.alert->balloon.title, kCriticalTitle);
  EXPECT_EQ(critical.alert->kind, AlertKind::Critical);
}

// In English the charge is followed as an English sentence goes on; the
// Japanese texts keep their form (above).
TEST(Alerts, BalloonsInEnglish) {
  // Named so that it lives to the end of the test; the texts must be made while it does.
  const testsupport::InLanguage english(language::Language::English);
  const AlertDecision low = DecideAlerts({kDischarging, kDischarging, 8.2, {}}, {}, {});
  ASSERT_TRUE(low.alert);
  EXPECT_EQ(low.alert->balloon.text, QStringLiteral("8%, please connect the charger"));
  const AlertDecision critical = DecideAlerts({kDischarging, kDischarging, 4.2, {}}, low.state, {});
  ASSERT_TRUE(critical.alert);
  EXPECT_EQ(critical.alert->balloon.text, QStringLiteral("4%, connect the charger now"));
}

TEST(Alerts, RepeatOnlyAfterRisingThreePointsOrMainsHoldingAMinute) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<QString> titles;
  };
  // With the low level at 10, 12.9 keeps the alert spent and 13.0 re-arms it. Mains must hold for
  // 60 s: from 101 to 161 is enough, to 160 is not. When the clock falls back from 101 to 50, the
  // minute starts at 50 and is full at 110; counted from 101 it would be 9 s long. A critical
  // alert uses up the low one too, so 8.5 on the way up stays quiet.
  const Case cases[] = {
      {"a charge wobbling around the level warns once",
       {{kDischarging, 10.2},
        {kDischarging, 9.8},
        {kDischarging, 10.4},
        {kDischarging, 9.9},
        {kDischarging, 12.9},
        {kDischarging, 9.5}},
       {kLowTitle}},
      {"three points above the level re-arms it",
       {{kDischarging, 9.8}, {kDischarging, 13.0}, {kDischarging, 9.9}},
       {kLowTitle, kLowTitle}},
      {"mains held for a minute re-arms both",
       {{kDischarging, 4.0, {}, 100},
        {kOnLine | kCharging, 4.5, {}, 101},
        {kOnLine | kCharging, 4.6, {}, 161},
        {kDischarging, 4.4, {}, 162}},
       {kCriticalTitle, kCriticalTitle}},
      {"mains for less than a minute re-arms nothing",
       {{kDischarging, 4.0, {}, 100},
        {kOnLine | kCharging, 4.5, {}, 101},
        {kOnLine | kCharging, 4.6, {}, 160},
        {kDischarging, 4.4, {}, 161}},
       {kCriticalTitle}},
      {"mains idle at the charge also counts",
       {{kDischarging, 8.0, {}, 100}, {kOnLine, 8.0, {}, 101}, {kOnLine, 8.0, {}, 161}, {kDischarging, 8.0, {}, 162}},
       {kLowTitle, kLowTitle}},
      {"a clock set back while on mains counts the minute from there",
       {{kDischarging, 8.0, {}, 100},
        {kOnLine | kCharging, 8.0, {}, 101},
        {kOnLine | kCharging, 8.0, {}, 50},
        {kOnLine | kCharging, 8.0, {}, 110},
        {kDischarging, 8.0, {}, 111}},
       {kLowTitle, kLowTitle}},
      {"starting below critical shows the critical alert alone",
       {{kDischarging, 3.0}, {kDischarging, 2.0}},
       {kCriticalTitle}},
      {"no alert while charging or idle on mains", {{kOnLine | kCharging, 3.0}, {kOnLine, 3.0}}, {}},
      {"an unknown charge warns of nothing", {{kDischarging, -1.0}}, {}},
      {"after the critical alert, rising past low alone does not repeat low",
       {{kDischarging, 4.0}, {kDischarging, 8.5}, {kDischarging, 9.0}},
       {kCriticalTitle}},
  };
  for (const Case& c : cases) EXPECT_EQ(AlertTitles(c.ticks), c.titles) << c.name;
}

// A charger plugged in and out at 8 % eight times in 32 s: each spell on
// mains is shorter than a minute, so the low alert comes once.
TEST(Alerts, AChargerPluggedInAndOutWarnsOnce) {
  std::vector<Tick> ticks;
  // Neither way of re-arming is open here: 8.1 is far from 13, and each spell on mains lasts two
  // ticks.
  for (int cycle = 0; cycle < 8; ++cycle) {
    for (int second = 0; second < 2; ++second) ticks.push_back({kDischarging, 8.0});
    for (int second = 0; second < 2; ++second) ticks.push_back({kOnLine | kCharging, 8.1});
  }
  // Ends on battery below the level, where an alert re-armed by the last spell would show.
  ticks.push_back({kDischarging, 8.0});
  EXPECT_EQ(AlertTitles(ticks), std::vector<QString>{kLowTitle});
}

TEST(Alerts, ZeroTurnsALevelOffAndLevelsAreTheSettings) {
  AlertSettings off;
  off.LowBatteryPercent = 0;
  off.CriticalBatteryPercent = 0;
  // Even 0.0 is not below a level of 0, so an empty battery gives no alert either.
  EXPECT_EQ(AlertTitles({{kDischarging, 9.0}, {kDischarging, 0.0}}, off), std::vector<QString>{});
  AlertSettings high;
  // Only the low level is raised; 24.9 is below 25 and far from the critical level, so one title
  // comes.
  high.LowBatteryPercent = 25;
  EXPECT_EQ(AlertTitles({{kDischarging, 26.0}, {kDischarging, 24.9}}, high), std::vector<QString>{kLowTitle});
}

TEST(Alerts, TheLimitBalloonComesOnceWhenChargingStopsAtTheKernelsThreshold) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<QString> titles;
  };
  // The balloon needs a tick that goes from charging to idle while mains stays. With a limit of
  // 80, stops at 79.2, 80.0 and 81.9 count, while 60.0, 82.0 and 100.0 do not. Charging again from
  // 76 to 80 on the same mains is quiet, as only a tick off mains makes the balloon ready again.
  const Case cases[] = {
      {"charging stops at 80 % with threshold 80",
       {{kOnLine | kCharging, 79.5}, {kOnLine, 80.0, 80}, {kOnLine, 80.0, 80}},
       {kLimitTitle}},
      {"one point short still counts", {{kOnLine | kCharging, 79.0}, {kOnLine, 79.2, 80}}, {kLimitTitle}},
      {"stopping well below the limit is not the limit", {{kOnLine | kCharging, 60.0}, {kOnLine, 60.0, 80}}, {}},
      {"one point over still counts", {{kOnLine | kCharging, 80.5}, {kOnLine, 81.9, 80}}, {kLimitTitle}},
      {"full at 100 % with the limit at 80 % is not the limit",
       {{kOnLine | kCharging, 99.6}, {kOnLine, 100.0, 80}},
       {}},
      {"two points over is not the limit", {{kOnLine | kCharging, 81.0}, {kOnLine, 82.0, 80}}, {}},
      {"no threshold, no balloon", {{kOnLine | kCharging, 80.0}, {kOnLine, 80.0}}, {}},
      {"a threshold of 100 limits nothing", {{kOnLine | kCharging, 100.0}, {kOnLine, 100.0, 100}}, {}},
      {"unplugging is not stopping", {{kOnLine | kCharging, 80.0}, {kDischarging, 80.0, 80}}, {}},
      {"the kernel's restart and stop at the limit while plugged in stays quiet",
       {{kOnLine | kCharging, 79.5}, {kOnLine, 80.0, 80}, {kOnLine | kCharging, 76.0}, {kOnLine, 80.0, 80}},
       {kLimitTitle}},
      {"unplugged and plugged in again, it comes again",
       {{kOnLine | kCharging, 79.5},
        {kOnLine, 80.0, 80},
        {kDischarging, 79.0},
        {kOnLine | kCharging, 79.0},
        {kOnLine, 80.0, 80}},
       {kLimitTitle, kLimitTitle}},
  };
  for (const Case& c : cases) EXPECT_EQ(AlertTitles(c.ticks), c.titles) << c.name;
  AlertSettings off;
  off.ChargeLimitNotify = false;
  EXPECT_EQ(AlertTitles({{kOnLine | kCharging, 79.5}, {kOnLine, 80.0, 80}}, off), std::vector<QString>{});
}

// Exact whole per cents as a path worked out in floating point gives them
// (energy / full * 100: 29 % of 50 Wh is 28.999999999999996): every text
// names, and every level compares, the exact whole per cent.
TEST(Alerts, EveryTextAndDecisionTakesTheExactWholePerCent) {
  const QString kLowAdvice = QStringLiteral("% , 電源に接続してください");
  const QString kCriticalAdvice = QStringLiteral("% , すぐに電源に接続してください");
  for (const int whole : {5, 10, 29, 45, 57, 58}) {
    // Different full charges leave different residues for the same whole per cent, some just below
    // it, some none.
    for (const double fullWh : {44.4, 45.0, 50.0, 60.0, 100.0}) {
      const double energyWh = fullWh * whole / 100.0;
      // Divided first and multiplied after on purpose: simplified to whole, the sum would lose the
      // residue the test is about.
      const double percent = energyWh / fullWh * 100.0;
      // Seventeen digits tell any two doubles apart, so a failure shows 28.999999999999996 and not
      // 29.
      SCOPED_TRACE(testing::Message() << whole << " % of " << fullWh << " Wh read " << std::setprecision(17)
                                      << percent);
      const QString named = QString::number(whole);
      EXPECT_EQ(PercentText(percent), named + QLatin1Char('%'));

      // Takes the charge as a steady discharge, so only the levels and the state passed in decide.
      const auto alertAt = [percent](const AlertSettings& s, const AlertState& state = {}) {
        return DecideAlerts({kDischarging, kDischarging, percent, {}}, state, s);
      };
      // The critical level is off, so an alert can only be the low one.
      AlertSettings low{.LowBatteryPercent = whole, .CriticalBatteryPercent = 0};
      EXPECT_FALSE(alertAt(low).alert) << "on the low level is not below it";
      low.LowBatteryPercent = whole + 1;
      ASSERT_TRUE(alertAt(low).alert);
      EXPECT_EQ(alertAt(low).alert->balloon.text, named + kLowAdvice);
      // Both levels sit on the charge, so neither alert may come. Raising the critical one by a
      // point then brings the critical text, though the low level is still where it was.
      AlertSettings critical{.LowBatteryPercent = whole, .CriticalBatteryPercent = whole};
      EXPECT_FALSE(alertAt(critical).alert);
      critical.CriticalBatteryPercent = whole + 1;
      ASSERT_TRUE(alertAt(critical).alert);
      EXPECT_EQ(alertAt(critical).alert->balloon.text, named + kCriticalAdvice);
      // Puts the charge exactly on the re-arm point: for 29 the level is 26. Compared raw,
      // 28.999999999999996 would fall short of 26 + 3 and LowShown would stay set.
      const AlertSettings belowByThree{.LowBatteryPercent = whole - kRearmPoints, .CriticalBatteryPercent = 0};
      AlertState shown;
      shown.LowShown = true;
      EXPECT_FALSE(alertAt(belowByThree, shown).state.LowShown) << "three points above re-arms";

      AlertSettings device{.DeviceLowPercent = whole};
      // The third field is empty, so the text carries no brackets after the per cent; compare
      // "MOUSE 9% (M)" further down.
      const std::vector<DeviceCharge> mouse{{QStringLiteral("/m"), QStringLiteral("MOUSE"), {}, percent, false}};
      EXPECT_FALSE(DecideDeviceAlerts(mouse, {}, device).alert);
      device.DeviceLowPercent = whole + 1;
      ASSERT_TRUE(DecideDeviceAlerts(mouse, {}, device).alert);
      EXPECT_EQ(DecideDeviceAlerts(mouse, {}, device).alert->balloon.text, QStringLiteral("MOUSE ") + named + '%');

      // The periodic balloon (a step of 1) and the plan band (its limit on
      // the charge: not below it).
      RuleInputs in;
      // Plan and power state are the same before and after, so the charge is the only thing that
      // changes.
      in.CurrentPlan = 1;
      in.PreviousPlan = 1;
      in.PowerState = kDischarging;
      in.PreviousPowerState = kDischarging;
      in.CapacityPercent = percent;
      // Lies in the whole per cent above, so the charge has just moved by the step of 1: for 29,
      // from 30.5 to 29.
      in.PreviousCapacityPercent = whole + 1.5;
      in.AutoChange = true;
      SettingsGroup rules;
      rules.BatteryCapacity = 1;
      // A charge equal to the first limit belongs to the next band, up to 100. Read raw,
      // 28.999999999999996 would be below 29 and pick the first band's plan.
      rules.LimitCapacityOnBT0 = whole;
      rules.LimitCapacityOnBT1 = 100;
      const RuleActions actions = DecideRules(in, rules);
      // Stops before the balloon is read by index, and shows that nothing else raised one.
      ASSERT_EQ(actions.balloons.size(), 1u);
      EXPECT_EQ(actions.balloons[0].text, named + QStringLiteral("% , バランス"));
      EXPECT_EQ(actions.plan, std::optional<PlanIndex>(rules.LimitPlanOnBT1));
    }
  }
}

TEST(Alerts, TheCriticalAlertGoesWhenMainsComesBack) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> states;  // at 4 %, a second apart
    std::vector<bool> closes;
  };
  // The close comes on the tick mains returns, not on those after it. In the second case it comes
  // twice, though one second on mains is too short to re-arm the alert. In the last case the run
  // starts on mains with nothing shown, so there is nothing to close.
  const Case cases[] = {
      {"plugged in after the critical alert",
       {kDischarging, kOnLine | kCharging, kOnLine | kCharging},
       {false, true, false}},
      {"plugged in and out again",
       {kDischarging, kOnLine | kCharging, kDischarging, kOnLine | kCharging},
       {false, true, false, true}},
      {"idle on mains counts as mains", {kDischarging, kOnLine}, {false, true}},
      {"no critical alert, nothing to take away", {kOnLine | kCharging, kDischarging}, {false, false}},
  };
  for (const Case& c : cases) {
    AlertState state;
    std::vector<bool> closes;
    std::int64_t now = 1000;
    std::uint32_t previous = c.states.front();
    for (const std::uint32_t powerState : c.states) {
      // One second per tick and a steady 4 %, below the default critical level, so only the power
      // state drives the result.
      const AlertDecision d = DecideAlerts({powerState, previous, 4.0, {}, now++}, state, {});
      closes.push_back(d.closeCritical);
      state = d.state;
      previous = powerState;
    }
    EXPECT_EQ(closes, c.closes) << c.name;
  }
}

TEST(Alerts, ChargingStoppedOnlyWhenMainsStays) {
  // The previous state comes first. Mains must be there on both sides and charging only before, so
  // being unplugged does not count as a stop.
  EXPECT_TRUE(ChargingStopped(kOnLine | kCharging, kOnLine));
  EXPECT_FALSE(ChargingStopped(kOnLine | kCharging, kOnLine | kCharging));
  EXPECT_FALSE(ChargingStopped(kOnLine | kCharging, kDischarging));
  EXPECT_FALSE(ChargingStopped(kOnLine, kOnLine));
}

// The path tells one device from another across calls; the caption and the "M" only appear in the
// text.
DeviceCharge Device(const char* path, const char* caption, double percent, bool charging = false) {
  return {QString::fromLatin1(path), QString::fromLatin1(caption), QStringLiteral("M"), percent, charging};
}

TEST(Alerts, APeripheralRunningLowGetsOneBalloonPerCrossing) {
  AlertState state;
  // Carries the state from call to call, so the order of the calls below matters. An empty text
  // stands for no alert.
  const auto step = [&state](const std::vector<DeviceCharge>& devices) {
    const AlertDecision d = DecideDeviceAlerts(devices, state, {});
    state = d.state;
    return d.alert ? d.alert->balloon.text : QString();
  };
  EXPECT_EQ(step({Device("/m", "MOUSE", 45.0), Device("/h", "HEAD", 8.0)}), QStringLiteral("HEAD 8% (M)"));
  EXPECT_EQ(step({Device("/m", "MOUSE", 45.0), Device("/h", "HEAD", 7.0)}), QString()) << "once per crossing";
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.0), Device("/h", "HEAD", 6.0)}), QStringLiteral("MOUSE 9% (M)"));
  // The mouse is missing from this list and the headset is charging. Either is enough to forget an
  // earlier warning, which is why the next call names both.
  EXPECT_EQ(step({Device("/h", "HEAD", 6.0, true)}), QString()) << "charging: no alert, and re-armed";
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.0), Device("/h", "HEAD", 6.0)}), QStringLiteral("MOUSE 9% (M) , HEAD 6% (M)"))
      << "the mouse was gone and came back; both in one balloon";
  // Re-arming is per device: 13.0 is three points above the level of 10, 12.5 is not, so only the
  // headset warns again at 9.
  EXPECT_EQ(step({Device("/m", "MOUSE", 12.5), Device("/h", "HEAD", 13.0)}), QString());
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.5), Device("/h", "HEAD", 9.0)}), QStringLiteral("HEAD 9% (M)"))
      << "the mouse rose less than three points above the level";
  const AlertDecision d = DecideDeviceAlerts({Device("/k", "KBD", 2.0)}, {}, {});
  ASSERT_TRUE(d.alert);
  EXPECT_EQ(d.alert->balloon.title, kDeviceTitle);
  EXPECT_EQ(d.alert->kind, AlertKind::Device);
}

TEST(Alerts, DeviceAlertsKeepTheBatteryState) {
  AlertState state;
  state.LowShown = true;
  state.LimitShown = true;
  // Even with no devices the result holds the whole state. The caller puts it in place of its own,
  // so a flag dropped here would make a battery alert come again.
  const AlertDecision d = DecideDeviceAlerts({}, state, {});
  EXPECT_TRUE(d.state.LowShown);
  EXPECT_TRUE(d.state.LimitShown);
}

}  // namespace
