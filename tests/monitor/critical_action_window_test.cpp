// The action at the critical level from the window's tick, against a
// fixture battery and dbusmock's logind on the rig's private system bus,
// with clocks the test moves a second a tick: the alert says what will
// happen and when, the request reaches logind exactly once and never when
// mains came back, the alert's cancel (from the notification daemon, on the
// desktop's own tray) calls it off, a refusal is shown once, and one spent
// battery beside a full one puts nothing down.

#include "battery/fixtures/SupplyTree.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"

#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "platform/desktop/NotificationArea.h"
#include "power/PowerPlans.h"

#include <QDBusArgument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::DbusRig;
using testsupport::MockCall;
using testsupport::MockPeer;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

const QString kCriticalTitle = QStringLiteral("バッテリー残量がわずかです");

class CriticalActionWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.StartLogind()) << rig.Logs(); }

  // A battery of `fullWh` at `percent`, discharging or charging.
  void Battery(const std::string& name, double percent, bool charging = false, double fullWh = 50.0) const {
    const std::filesystem::path dir = harness.dir / "power_supply" / name;
    std::filesystem::create_directories(dir);
    const auto uwh = [](double wh) { return std::to_string(static_cast<long long>(wh * 1e6)); };
    for (const batterytest::Attribute& a :
         batterytest::With(batterytest::EnergyBattery(), {{"status", charging ? "Charging" : "Discharging"},
                                                          {"energy_full", uwh(fullWh)},
                                                          {"energy_now", uwh(fullWh * percent / 100.0)},
                                                          {"serial_number", name}}))
      testsupport::WriteFile(dir / a.name, a.value + "\n");
  }
  void Mains(bool online) const {
    const std::filesystem::path dir = harness.dir / "power_supply" / "AC";
    std::filesystem::create_directories(dir);
    for (const batterytest::Attribute& a : batterytest::Mains(online))
      testsupport::WriteFile(dir / a.name, a.value + "\n");
  }
  std::unique_ptr<CLumivexDlg> Start(const std::string& alerts) {
    harness.WriteIni("[ALERTS]\n" + alerts);
    return harness.Create();
  }
  // One tick a second of both clocks, each tick's bus traffic let through.
  void Ticks(CLumivexDlg& window, int count) {
    for (int i = 0; i < count; ++i) {
      wall.Set(wall.NowUtcSeconds() + 1);
      monotonic.AdvanceMilliseconds(1000);
      window.OnTimer(CLumivexDlg::kTimerId);
      RunEventsFor(5);
    }
  }
  std::vector<MockCall> Calls(const char* method) const {
    std::vector<MockCall> calls;
    for (const MockCall& c : rig.Calls(MockPeer::Logind)) {
      if (c.method == QLatin1String(method)) calls.push_back(c);
    }
    return calls;
  }
  std::vector<QString> Balloons() {
    std::vector<QString> texts;
    for (const auto& [text, title] : harness.Tray().balloons) texts.push_back(text);
    return texts;
  }
  long CountBalloons(const QString& text) {
    const std::vector<QString> texts = Balloons();
    return std::count(texts.begin(), texts.end(), text);
  }

  DbusRig rig;  // first: it points the process at the private buses
  testsupport::MonitorHarness harness;
  platform::LogindPowerState logind;
  platform::ScopedService<platform::PowerState> installedLogind{logind};
  platform::SettableClock wall{1'800'000'000};
  platform::ScopedService<platform::Clock> installedWall{wall};
  platform::SettableMonotonicClock monotonic{5'000'000};
  platform::ScopedService<platform::MonotonicClock> installedMonotonic{monotonic};
};

TEST_F(CriticalActionWindow, TheAlertSaysWhatAndWhenAndLogindIsAskedExactlyOnce) {
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start("CriticalAction=2\nCriticalActionSeconds=10\n");
  Ticks(*window, 40);
  ASSERT_TRUE(RunEventsUntil([&] { return Calls("Hibernate").size() == 1; })) << rig.Logs();
  Ticks(*window, 30);
  RunEventsFor(testsupport::kSettleMs);
  const std::vector<MockCall> calls = Calls("Hibernate");
  ASSERT_EQ(calls.size(), 1u) << "never twice for one crossing";
  EXPECT_EQ(calls[0].args, QVariantList{false}) << "never interactive";
  EXPECT_TRUE(Calls("Suspend").empty());
  EXPECT_TRUE(Calls("PowerOff").empty());

  // The battery's own critical alert comes with the first reading; once the
  // reading has settled, the alert (in the same notification, which it
  // replaces) says what will happen and when, with its cancel.
  const QString plan = QStringLiteral("4% , すぐに電源に接続してください\n10 秒後に休止状態にします");
  EXPECT_EQ(CountBalloons(plan), 1) << "said once for the crossing";
  const std::vector<QString> texts = Balloons();
  const std::size_t at = std::find(texts.begin(), texts.end(), plan) - texts.begin();
  ASSERT_LT(at, texts.size());
  EXPECT_EQ(harness.Tray().balloons[at].second, kCriticalTitle);
  EXPECT_EQ(harness.Tray().balloonActions[at], QStringLiteral("キャンセル"));
}

// The power buttons' own path: the plan switched before the request.
TEST_F(CriticalActionWindow, ThePlanIsSwitchedFirstWhereTheSettingsSaySo) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("balanced"));
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start(
      "CriticalAction=2\nCriticalActionSeconds=10\n[POWER_PLAN]\nChangePowerPlanOnPowerDown=1\n"
      "PowerPlanOnPowerDown=0\n");
  ASSERT_TRUE(RunEventsUntil([] { return PowerPlans().GetActive() == 1; }));
  Ticks(*window, 30);
  ASSERT_TRUE(RunEventsUntil([&] { return Calls("Hibernate").size() == 1; })) << rig.Logs();
  EXPECT_EQ(rig.ActiveProfile(), "power-saver");
}

TEST_F(CriticalActionWindow, MainsBackAt59SecondsAsksNothing) {
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start("CriticalAction=3\n");
  // Announced once the first reading has stood 10 s.
  Ticks(*window, 11);
  ASSERT_EQ(window->Model().CriticalState().phase, CriticalPhase::Armed);
  Ticks(*window, 59);
  Battery("BAT0", 4.0, true);
  Mains(true);
  Ticks(*window, 70);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_TRUE(Calls("PowerOff").empty()) << rig.Logs();
  EXPECT_EQ(CountBalloons(QStringLiteral("シャットダウンを取りやめました")), 1);
  EXPECT_FALSE(window->Model().State().TickSuspended);
}

TEST_F(CriticalActionWindow, TheAlertsCancelOnTheDesktopsTrayCallsItOff) {
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  harness.UseDesktopTray();
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start("CriticalAction=1\nCriticalActionSeconds=30\n");
  std::optional<unsigned> shown;
  Ticks(*window, 12);
  ASSERT_TRUE(RunEventsUntil([&] {
    for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
      if (c.method == QLatin1String("Notify") && c.args.value(4).toString().endsWith("30 秒後にスリープします")) {
        EXPECT_EQ(c.args.value(5).toStringList(), (QStringList{"lumivex-action", "キャンセル"}));
        shown = 1;
      }
    }
    return shown.has_value();
  })) << rig.Logs();
  // The daemon numbers its notifications from 1: the critical alert is the
  // only one shown so far.
  ASSERT_TRUE(DbusRig::ForgeNotificationAction(1, QStringLiteral("lumivex-action")));
  Ticks(*window, 3);
  EXPECT_EQ(window->Model().CriticalState().phase, CriticalPhase::Armed) << "a forged signal is not the daemon's word";
  ASSERT_TRUE(rig.EmitNotificationAction(1, QStringLiteral("lumivex-action")));
  ASSERT_TRUE(RunEventsUntil([&] {
    Ticks(*window, 1);
    return window->Model().CriticalState().phase == CriticalPhase::Cancelled;
  }));
  Ticks(*window, 40);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_TRUE(Calls("Suspend").empty()) << rig.Logs();
  bool told = false;
  for (const MockCall& c : rig.Calls(MockPeer::Notifications))
    told = told || (c.method == QLatin1String("Notify") && c.args.value(4).toString() == "スリープを取りやめました");
  EXPECT_TRUE(told);
}

TEST_F(CriticalActionWindow, ARefusedRequestIsShownOnceAndNotAskedAgain) {
  ASSERT_TRUE(
      rig.SetLogindAnswer(QStringLiteral("Hibernate"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
  Battery("BAT0", 3.0);
  Mains(false);
  auto window = Start("CriticalAction=2\nCriticalActionSeconds=10\n");
  Ticks(*window, 25);
  ASSERT_TRUE(RunEventsUntil([&] { return CountBalloons(QStringLiteral("休止状態にできませんでした")) > 0; }, 3000))
      << rig.Logs();
  Ticks(*window, 60);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_EQ(Calls("Hibernate").size(), 1u);
  EXPECT_EQ(CountBalloons(QStringLiteral("休止状態にできませんでした")), 1);
  EXPECT_FALSE(window->Model().State().TickSuspended) << "the panel goes on";
}

TEST_F(CriticalActionWindow, OneSpentBatteryBesideAFullOneActsOnNothing) {
  Battery("BAT0", 2.0);
  Battery("BAT1", 90.0);
  Mains(false);
  auto window = Start("CriticalAction=3\nCriticalActionSeconds=10\n");
  Ticks(*window, 40);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_TRUE(Calls("PowerOff").empty()) << rig.Logs();
  EXPECT_EQ(window->Model().CriticalState().phase, CriticalPhase::Idle);
  // The first battery's own alert still comes, without a plan.
  EXPECT_EQ(CountBalloons(QStringLiteral("2% , すぐに電源に接続してください")), 1);
}

}  // namespace
