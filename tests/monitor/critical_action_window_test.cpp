// The action at the critical level from the window's tick, against a
// fixture battery and dbusmock's logind on the rig's private system bus,
// with clocks the test moves a second a tick: the alert says what will
// happen and when in the critical alert's own notification, the request
// reaches logind exactly once and never when mains came back, the alert's
// cancel (chosen in that notification, from the notification daemon on the
// rig's session bus) calls it off, a refusal is shown once, and one spent
// battery beside a full one puts nothing down.

#include "battery/fixtures/SupplyTree.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"

#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "power/PowerPlans.h"
#include "rules/Alerts.h"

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
constexpr int kCriticalSlot = static_cast<int>(AlertKind::Critical);
using Urgency = platform::DesktopNotifications::Urgency;
using AlertCall = testsupport::RecordingNotificationSlots::Call;

// The daemon's Notify calls, each with the id it gave: dbusmock's daemon
// numbers new notifications from 1 and keeps the id of one replaced.
std::vector<std::pair<unsigned, MockCall>> NotifiesWithIds(const DbusRig& rig) {
  std::vector<std::pair<unsigned, MockCall>> notifies;
  unsigned next = 1;
  for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
    if (c.method != QLatin1String("Notify")) continue;
    const unsigned replaces = c.args.value(1).toUInt();
    notifies.emplace_back(replaces != 0 ? replaces : next++, c);
  }
  return notifies;
}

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
  // The alerts' notifications shown with `text`.
  std::vector<AlertCall> Alerts(const QString& text) {
    std::vector<AlertCall> calls;
    for (const AlertCall& c : harness.Alerts().calls) {
      if (!c.close && c.text == text) calls.push_back(c);
    }
    return calls;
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
  const std::vector<AlertCall>& alerts = harness.Alerts().calls;
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front().text, QStringLiteral("4% , すぐに電源に接続してください"));
  EXPECT_EQ(alerts.front().slot, kCriticalSlot);
  EXPECT_TRUE(alerts.front().action.isEmpty()) << "no countdown yet, nothing to cancel";
  const std::vector<AlertCall> plans =
      Alerts(QStringLiteral("4% , すぐに電源に接続してください\n10 秒後に休止状態にします"));
  ASSERT_EQ(plans.size(), 1u) << "said once for the crossing";
  EXPECT_EQ(plans[0].slot, kCriticalSlot);
  EXPECT_EQ(plans[0].title, kCriticalTitle);
  EXPECT_EQ(plans[0].urgency, Urgency::Critical);
  EXPECT_EQ(plans[0].action, QStringLiteral("キャンセル"));
  EXPECT_TRUE(harness.Tray().balloons.empty()) << "not the tray icon's balloon";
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
  // In the critical alert's place, which would otherwise still say that the
  // machine shuts down; not critical, so it goes by itself.
  const std::vector<AlertCall> told = Alerts(QStringLiteral("シャットダウンを取りやめました"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].slot, kCriticalSlot);
  EXPECT_EQ(told[0].urgency, Urgency::Normal);
  EXPECT_TRUE(told[0].action.isEmpty());
  EXPECT_FALSE(harness.Alerts().Choose(kCriticalSlot)) << "nothing left to cancel";
  EXPECT_FALSE(window->Model().State().TickSuspended);
}

TEST_F(CriticalActionWindow, TheAlertsCancelCallsItOffAndIsOfferedOnlyWhileTheCountdownRuns) {
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start("CriticalAction=3\nCriticalActionSeconds=20\n");
  Ticks(*window, 2);
  EXPECT_FALSE(harness.Alerts().Choose(kCriticalSlot)) << "the alert before the countdown offers nothing";
  Ticks(*window, 10);
  ASSERT_EQ(window->Model().CriticalState().phase, CriticalPhase::Armed);
  ASSERT_TRUE(harness.Alerts().Choose(kCriticalSlot));
  Ticks(*window, 1);
  EXPECT_EQ(window->Model().CriticalState().phase, CriticalPhase::Cancelled);
  const std::vector<AlertCall> told = Alerts(QStringLiteral("シャットダウンを取りやめました"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].slot, kCriticalSlot);
  EXPECT_FALSE(harness.Alerts().Choose(kCriticalSlot));
  Ticks(*window, 40);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_TRUE(Calls("PowerOff").empty()) << rig.Logs();
}

TEST_F(CriticalActionWindow, TheAlertsCancelInItsNotificationCallsItOff) {
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  harness.UseDesktopTray();
  Battery("BAT0", 4.0);
  Mains(false);
  auto window = Start("CriticalAction=1\nCriticalActionSeconds=30\n");
  std::optional<unsigned> shown;
  Ticks(*window, 12);
  ASSERT_TRUE(RunEventsUntil([&] {
    for (const auto& [id, c] : NotifiesWithIds(rig)) {
      if (!c.args.value(4).toString().endsWith("30 秒後にスリープします")) continue;
      EXPECT_EQ(c.args.value(3).toString(), kCriticalTitle);
      EXPECT_EQ(c.args.value(5).toStringList(), (QStringList{"lumivex-action", "キャンセル"}));
      EXPECT_EQ(qdbus_cast<QVariantMap>(c.args.value(6)).value(QStringLiteral("urgency")).toInt(), 2);
      shown = id;
    }
    return shown.has_value();
  })) << rig.Logs();
  ASSERT_TRUE(DbusRig::ForgeNotificationAction(*shown, QStringLiteral("lumivex-action")));
  Ticks(*window, 3);
  EXPECT_EQ(window->Model().CriticalState().phase, CriticalPhase::Armed) << "a forged signal is not the daemon's word";
  ASSERT_TRUE(rig.EmitNotificationAction(*shown + 1, QStringLiteral("lumivex-action")));
  ASSERT_TRUE(rig.EmitNotificationAction(*shown, QStringLiteral("another-key")));
  Ticks(*window, 3);
  EXPECT_EQ(window->Model().CriticalState().phase, CriticalPhase::Armed) << "another notification's, or another key";
  ASSERT_TRUE(rig.EmitNotificationAction(*shown, QStringLiteral("lumivex-action")));
  ASSERT_TRUE(RunEventsUntil([&] {
    Ticks(*window, 1);
    return window->Model().CriticalState().phase == CriticalPhase::Cancelled;
  }));
  Ticks(*window, 40);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_TRUE(Calls("Suspend").empty()) << rig.Logs();
  // Said in the same notification, which it replaces.
  std::optional<unsigned> told;
  for (const auto& [id, c] : NotifiesWithIds(rig)) {
    if (c.args.value(4).toString() == QStringLiteral("スリープを取りやめました")) told = id;
  }
  EXPECT_EQ(told, shown) << rig.Logs();
}

TEST_F(CriticalActionWindow, ARefusedRequestIsShownOnceAndNotAskedAgain) {
  ASSERT_TRUE(
      rig.SetLogindAnswer(QStringLiteral("Hibernate"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
  Battery("BAT0", 3.0);
  Mains(false);
  auto window = Start("CriticalAction=2\nCriticalActionSeconds=10\n");
  Ticks(*window, 25);
  const QString refused = QStringLiteral("休止状態にできませんでした");
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        Ticks(*window, 1);
        return !Alerts(refused).empty();
      },
      3000))
      << rig.Logs();
  Ticks(*window, 60);
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_EQ(Calls("Hibernate").size(), 1u);
  const std::vector<AlertCall> told = Alerts(refused);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].slot, kCriticalSlot) << "in the place of the alert that said it would";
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
  const std::vector<AlertCall> alerts = Alerts(QStringLiteral("2% , すぐに電源に接続してください"));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].slot, kCriticalSlot);
  EXPECT_EQ(harness.Alerts().calls.size(), 1u) << "nothing else";
}

}  // namespace
