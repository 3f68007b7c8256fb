#include "rules/Alerts.h"
#include "support/InLanguage.h"

#include "battery/BatteryReading.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kOnLine = BATTERY_POWER_ON_LINE;
constexpr std::uint32_t kDischarging = BATTERY_DISCHARGING;
constexpr std::uint32_t kCharging = BATTERY_CHARGING;
const QString kLowTitle = QStringLiteral("バッテリー残量が少なくなりました");
const QString kCriticalTitle = QStringLiteral("バッテリー残量がわずかです");
const QString kLimitTitle = QStringLiteral("充電の上限に達しました");
const QString kDeviceTitle = QStringLiteral("周辺機器のバッテリー残量が少なくなりました");

// The titles of the alerts a run of ticks shows, one entry per tick that
// showed one.
struct Tick {
  std::uint32_t state;
  double percent;
  std::optional<int> threshold = std::nullopt;
};
std::vector<QString> AlertTitles(const std::vector<Tick>& ticks, const AlertSettings& settings = {}) {
  std::vector<QString> titles;
  AlertState state;
  std::uint32_t previous = ticks.empty() ? 0 : ticks.front().state;
  for (const Tick& t : ticks) {
    const AlertDecision d = DecideAlerts({t.state, previous, t.percent, t.threshold}, state, settings);
    if (d.alert) titles.push_back(d.alert->balloon.title);
    state = d.state;
    previous = t.state;
  }
  return titles;
}

TEST(Alerts, ADischargeCrossingTenAndFiveGivesOneBalloonEach) {
  std::vector<Tick> ticks;
  for (double p = 12.0; p > 2.0; p -= 0.25) ticks.push_back({kDischarging, p});
  EXPECT_EQ(AlertTitles(ticks), (std::vector<QString>{kLowTitle, kCriticalTitle}));
}

TEST(Alerts, BalloonsNameTheChargeAndOnlyTheCriticalOneIsCritical) {
  const AlertDecision low = DecideAlerts({kDischarging, kDischarging, 9.7, {}}, {}, {});
  ASSERT_TRUE(low.alert);
  EXPECT_EQ(low.alert->balloon.text, QStringLiteral("9% , 電源に接続してください"));
  EXPECT_FALSE(low.alert->critical);
  const AlertDecision critical = DecideAlerts({kDischarging, kDischarging, 4.2, {}}, low.state, {});
  ASSERT_TRUE(critical.alert);
  EXPECT_EQ(critical.alert->balloon.text, QStringLiteral("4% , すぐに電源に接続してください"));
  EXPECT_EQ(critical.alert->balloon.title, kCriticalTitle);
  EXPECT_TRUE(critical.alert->critical);
}

// In English the charge is followed as an English sentence goes on; the
// Japanese texts keep their form (above).
TEST(Alerts, BalloonsInEnglish) {
  const testsupport::InLanguage english(language::Language::English);
  const AlertDecision low = DecideAlerts({kDischarging, kDischarging, 8.2, {}}, {}, {});
  ASSERT_TRUE(low.alert);
  EXPECT_EQ(low.alert->balloon.text, QStringLiteral("8%, please connect the charger"));
  const AlertDecision critical = DecideAlerts({kDischarging, kDischarging, 4.2, {}}, low.state, {});
  ASSERT_TRUE(critical.alert);
  EXPECT_EQ(critical.alert->balloon.text, QStringLiteral("4%, connect the charger now"));
}

TEST(Alerts, RepeatOnlyAfterRisingThreePointsOrMainsComingBack) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<QString> titles;
  };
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
      {"mains coming back re-arms both",
       {{kDischarging, 4.0}, {kOnLine | kCharging, 4.5}, {kDischarging, 4.4}},
       {kCriticalTitle, kCriticalTitle}},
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

TEST(Alerts, ZeroTurnsALevelOffAndLevelsAreTheSettings) {
  AlertSettings off;
  off.LowBatteryPercent = 0;
  off.CriticalBatteryPercent = 0;
  EXPECT_EQ(AlertTitles({{kDischarging, 9.0}, {kDischarging, 0.0}}, off), std::vector<QString>{});
  AlertSettings high;
  high.LowBatteryPercent = 25;
  EXPECT_EQ(AlertTitles({{kDischarging, 26.0}, {kDischarging, 24.9}}, high), std::vector<QString>{kLowTitle});
}

TEST(Alerts, TheLimitBalloonComesOnceWhenChargingStopsAtTheKernelsThreshold) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<QString> titles;
  };
  const Case cases[] = {
      {"charging stops at 80 % with threshold 80",
       {{kOnLine | kCharging, 79.5}, {kOnLine, 80.0, 80}, {kOnLine, 80.0, 80}},
       {kLimitTitle}},
      {"one point short still counts", {{kOnLine | kCharging, 79.0}, {kOnLine, 79.2, 80}}, {kLimitTitle}},
      {"stopping well below the limit is not the limit", {{kOnLine | kCharging, 60.0}, {kOnLine, 60.0, 80}}, {}},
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

TEST(Alerts, ChargingStoppedOnlyWhenMainsStays) {
  EXPECT_TRUE(ChargingStopped(kOnLine | kCharging, kOnLine));
  EXPECT_FALSE(ChargingStopped(kOnLine | kCharging, kOnLine | kCharging));
  EXPECT_FALSE(ChargingStopped(kOnLine | kCharging, kDischarging));
  EXPECT_FALSE(ChargingStopped(kOnLine, kOnLine));
}

DeviceCharge Device(const char* path, const char* caption, double percent, bool charging = false) {
  return {QString::fromLatin1(path), QString::fromLatin1(caption), QStringLiteral("M"), percent, charging};
}

TEST(Alerts, APeripheralRunningLowGetsOneBalloonPerCrossing) {
  AlertState state;
  const auto step = [&state](const std::vector<DeviceCharge>& devices) {
    const AlertDecision d = DecideDeviceAlerts(devices, state, {});
    state = d.state;
    return d.alert ? d.alert->balloon.text : QString();
  };
  EXPECT_EQ(step({Device("/m", "MOUSE", 45.0), Device("/h", "HEAD", 8.0)}), QStringLiteral("HEAD 8% (M)"));
  EXPECT_EQ(step({Device("/m", "MOUSE", 45.0), Device("/h", "HEAD", 7.0)}), QString()) << "once per crossing";
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.0), Device("/h", "HEAD", 6.0)}), QStringLiteral("MOUSE 9% (M)"));
  EXPECT_EQ(step({Device("/h", "HEAD", 6.0, true)}), QString()) << "charging: no alert, and re-armed";
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.0), Device("/h", "HEAD", 6.0)}), QStringLiteral("MOUSE 9% (M) , HEAD 6% (M)"))
      << "the mouse was gone and came back; both in one balloon";
  EXPECT_EQ(step({Device("/m", "MOUSE", 12.5), Device("/h", "HEAD", 13.0)}), QString());
  EXPECT_EQ(step({Device("/m", "MOUSE", 9.5), Device("/h", "HEAD", 9.0)}), QStringLiteral("HEAD 9% (M)"))
      << "the mouse rose less than three points above the level";
  const AlertDecision d = DecideDeviceAlerts({Device("/k", "KBD", 2.0)}, {}, {});
  ASSERT_TRUE(d.alert);
  EXPECT_EQ(d.alert->balloon.title, kDeviceTitle);
  EXPECT_FALSE(d.alert->critical);
}

TEST(Alerts, DeviceAlertsKeepTheBatteryState) {
  AlertState state;
  state.LowShown = true;
  state.LimitShown = true;
  const AlertDecision d = DecideDeviceAlerts({}, state, {});
  EXPECT_TRUE(d.state.LowShown);
  EXPECT_TRUE(d.state.LimitShown);
}

}  // namespace
