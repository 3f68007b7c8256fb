// The battery alerts and the charge in the tray icon, from the window's tick
// against a fixture battery, through the desktop's own tray and the alerts'
// own notifications: the StatusNotifierItem with dbusmock's watcher, the
// notification daemon on the rig's session bus, and dbusmock's upower for a
// peripheral on its system bus.

#include "battery/fixtures/SupplyTree.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"

#include "monitor/LumivexDlg.h"
#include "platform/dbus/UPowerDevices.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

using testsupport::DbusRig;
using testsupport::MockCall;
using testsupport::MockPeer;

// The tests tell the alerts apart by these exact titles, so a text changed in the window counts
// here as an alert that never came.
const QString kLowTitle = QStringLiteral("バッテリー残量が少なくなりました");
const QString kCriticalTitle = QStringLiteral("バッテリー残量がわずかです");
const QString kLimitTitle = QStringLiteral("充電の上限に達しました");
const QString kDeviceTitle = QStringLiteral("周辺機器のバッテリー残量が少なくなりました");

// Keeps the order of the calls and leaves out the daemon's other methods. In the arguments, 1 is
// the id to replace, 2 the icon, 3 the title, 4 the body and 6 the hints.
std::vector<MockCall> Notifies(const DbusRig& rig) {
  std::vector<MockCall> calls;
  for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
    if (c.method == QLatin1String("Notify")) calls.push_back(c);
  }
  return calls;
}

class AlertsWindowTest : public ::testing::Test {
 protected:
  // A 100000 mWh battery at `percent`.
  void Battery(const char* status, double percent, bool mains) const {
    // Each attribute becomes a file of its own ending in a newline, as in sysfs. Writing them
    // again is how a test changes the battery between two ticks.
    const auto supply = [this](const std::string& name, const batterytest::Attributes& attributes) {
      const std::filesystem::path dir = harness.dir / "power_supply" / name;
      std::filesystem::create_directories(dir);
      for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(dir / a.name, a.value + "\n");
    };
    // The files count in µWh: full is 100000000, so one percent is 1000000 and 9.6 % is written as
    // 9600000.
    supply("BAT0", batterytest::With(batterytest::EnergyBattery(),
                                     {{"status", status},
                                      {"energy_full", "100000000"},
                                      {"energy_now", std::to_string(static_cast<long long>(percent * 1000000))},
                                      {"power_now", "10000000"}}));
    supply("AC", batterytest::Mains(mains));
  }
  void Discharging(double percent) const { Battery("Discharging", percent, false); }

  DbusRig rig;
  testsupport::MonitorHarness harness;
};

TEST_F(AlertsWindowTest, ADischargeCrossingTenAndFiveGivesOneNotificationEachWithOurIcon) {
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  harness.UseDesktopTray();
  Discharging(12.0);
  auto window = harness.Create();
  // Ten is crossed between 10.6 and 9.6 and five between 6.0 and 4.6. The readings after each
  // crossing stay below the level and must not alert again.
  for (double percent : {12.0, 10.6, 9.6, 8.0, 7.0, 6.0, 4.6, 4.0, 3.0}) {
    Discharging(percent);
    window->OnTimer(CLumivexDlg::kTimerId);
    // Each balloon is sent once the one before it has its id.
    RunEventsFor(150);
  }
  int low = 0;
  int critical = 0;
  for (const MockCall& c : Notifies(rig)) {
    // Icon and desktop entry are checked on every notification, whatever its title; the counts
    // take in only the two alerts.
    EXPECT_EQ(c.args.value(2).toString(), QStringLiteral("lumivex")) << c.args.value(3).toString().toStdString();
    const QVariantMap hints = qdbus_cast<QVariantMap>(c.args.value(6));
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("lumivex"));
    const QString title = c.args.value(3).toString();
    if (title == kLowTitle) {
      ++low;
      // The charge was 9.6 % at the crossing: the text cuts the fraction off and does not round to
      // 10. Likewise 4.6 reads 4% below.
      EXPECT_EQ(c.args.value(4).toString(), QStringLiteral("9% , 電源に接続してください"));
      // In the desktop's notification hints 1 is normal urgency and 2, expected of the critical
      // alert, is critical.
      EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), 1);
    }
    if (title == kCriticalTitle) {
      ++critical;
      EXPECT_EQ(c.args.value(4).toString(), QStringLiteral("4% , すぐに電源に接続してください"));
      EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), 2);
    }
  }
  EXPECT_EQ(low, 1) << rig.Logs();
  EXPECT_EQ(critical, 1) << rig.Logs();
}

TEST_F(AlertsWindowTest, AlertsComeWithThePeriodicBalloonsOffAndTheLimitOnlyWhenChargingStopsAtIt) {
  // With the low level at 20, the step from 20.5 to 19.5 further down is the crossing; the
  // periodic balloons are off, so they can't be what brings the alert.
  harness.WriteIni("[NOTIFY]\nOnDisharge=0\n[ALERTS]\nLowBatteryPercent=20\n");
  Battery("Charging", 99.6, true);
  // Comes after Battery, which creates the BAT0 directory.
  testsupport::WriteFile(harness.dir / "power_supply" / "BAT0" / "charge_control_end_threshold", "80\n");
  auto window = harness.Create();
  const auto tick = [&window] { window->OnTimer(CLumivexDlg::kTimerId); };
  tick();
  // Full at 100 % with the limit at 80 % (set lower meanwhile): not the limit.
  Battery("Full", 100.0, true);
  tick();
  // Takes the battery off Full and under the limit of 80, so that the charge from 79.6 to 80.0
  // that follows really arrives at it.
  Battery("Discharging", 79.0, false);
  tick();
  Battery("Charging", 79.6, true);
  tick();
  Battery("Not charging", 80.0, true);
  tick();
  // A second tick on the same reading: the limit must not be told twice.
  tick();
  Discharging(20.5);
  tick();
  Discharging(19.5);
  tick();
  Discharging(18.0);
  tick();
  // Compares the whole list, so an alert repeated at 18.0 or one given at Full would fail it as
  // well as one missing.
  EXPECT_EQ(harness.Alerts().Titles(), (std::vector<QString>{kLimitTitle, kLowTitle}));
  EXPECT_TRUE(harness.Tray().balloons.empty()) << "the alerts are not the icon's balloons";
}

// The notification of each kind of alert replaces only its own: the mouse's
// low charge stays when the battery's critical alert comes, which goes when
// the charger is plugged in; the icon's own balloons chain apart.
TEST_F(AlertsWindowTest, EachKindOfAlertHasItsOwnNotificationAndTheCriticalOneGoesWithMains) {
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  ASSERT_FALSE(rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "M325", 8.0).isEmpty()) << rig.Logs();
  harness.WriteIni("[NOTIFY]\nOnDisharge=0\n");
  harness.UseDesktopTray();
  Discharging(12.0);
  auto window = harness.Create();
  // Ticks the window at each check, because the peripheral's charge and the daemon's calls come
  // over the bus and may take several ticks to show.
  const auto tickUntil = [&](const std::function<bool()>& done) {
    return RunEventsUntil([&] {
      window->OnTimer(CLumivexDlg::kTimerId);
      return done();
    });
  };
  const auto notifies = [this](const QString& title) {
    std::vector<MockCall> calls;
    for (const MockCall& c : Notifies(rig)) {
      if (c.args.value(3).toString() == title) calls.push_back(c);
    }
    return calls;
  };
  // Waiting for the mouse's alert before the battery drops fixes the order, and with it the ids:
  // the mouse's is 1 and the critical one 2.
  ASSERT_TRUE(tickUntil([&] { return notifies(kDeviceTitle).size() == 1; })) << rig.Logs();
  // Falls from 12 past ten and five in one reading. Only the critical alert may come, which the
  // total of two notifications below confirms.
  Discharging(4.0);
  ASSERT_TRUE(tickUntil([&] { return notifies(kCriticalTitle).size() == 1; })) << rig.Logs();
  const MockCall device = notifies(kDeviceTitle).front();
  const MockCall critical = notifies(kCriticalTitle).front();
  EXPECT_EQ(device.args.value(4).toString(), QStringLiteral("MICE 8% (M325)"));
  EXPECT_EQ(device.args.value(1).toUInt(), 0u) << "each kind's first notification replaces nothing";
  EXPECT_EQ(critical.args.value(1).toUInt(), 0u) << "the critical alert does not replace the mouse's";
  // The ids the daemon gave: the first notification 1, the next 2.
  const std::vector<MockCall> all = Notifies(rig);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].args.value(3).toString(), kDeviceTitle);

  // The charge is still under five, so it is the charger, not a recovered level, that takes the
  // alert away.
  Battery("Charging", 4.5, true);
  const auto closes = [this] {
    std::vector<std::uint32_t> ids;
    for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
      if (c.method == QLatin1String("CloseNotification")) ids.push_back(c.args.value(0).toUInt());
    }
    return ids;
  };
  ASSERT_TRUE(tickUntil([&] { return !closes().empty(); })) << rig.Logs();
  // Leaves time and one more tick for a second close, or a close of the mouse's alert, to turn up
  // before the list is compared.
  RunEventsFor(300);
  window->OnTimer(CLumivexDlg::kTimerId);
  EXPECT_EQ(closes(), std::vector<std::uint32_t>{2u}) << "the critical alert's, once; the mouse's stays";
}

// ---- the tray icon ------------------------------------------------------------

QDBusConnection Host() {
  // Static, so the connection is made at the first call, from the address then in the environment,
  // and stays open: a signal subscription lasts only as long as its connection.
  static const QDBusConnection host =
      QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("alerts-host"));
  return host;
}

// Gives the first name registered, or an empty string as long as there is none, which the caller
// polls for.
QString RegisteredItem(const DbusRig& rig) {
  for (const MockCall& c : rig.Calls(MockPeer::StatusNotifierWatcher)) {
    if (c.method == QLatin1String("RegisterStatusNotifierItem")) return c.args.value(0).toString();
  }
  return {};
}

TEST_F(AlertsWindowTest, TheTrayIconChangesWithTheStepOfTheChargeAndOnlyThen) {
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  harness.UseDesktopTray();
  Discharging(80.0);
  auto window = harness.Create();
  ASSERT_TRUE(RunEventsUntil([&] { return !RegisteredItem(rig).isEmpty(); })) << rig.Logs();
  // A host reads the icon again when told of a new one: a timer started by
  // the signal tells whether it came.
  QTimer toldOfNewIcon;
  toldOfNewIcon.setSingleShot(true);
  // Far longer than the 3000 ms waited at most, so the timer can't run out and look as if no
  // signal had come.
  toldOfNewIcon.setInterval(60000);
  // Subscribed before the first tick, since the first case already expects the signal.
  ASSERT_TRUE(Host().connect(RegisteredItem(rig), QStringLiteral("/StatusNotifierItem"),
                             QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), &toldOfNewIcon,
                             SLOT(start())));
  struct Case {
    const char* name;
    const char* status;
    double percent;
    bool mains;
    bool told;
  };
  // The cases run in order on one window, each judged against the icon the one before left: 8 %
  // comes twice, and the second time only the charger differs.
  const Case cases[] = {
      {"the first tick shows the charge", "Discharging", 80.0, false, true},
      {"80 % to 79 % stays in its step", "Discharging", 79.0, false, false},
      {"a tick that changes nothing sends nothing", "Discharging", 79.0, false, false},
      {"8 % is another step", "Discharging", 8.0, false, true},
      {"the charging mark", "Charging", 8.0, true, true},
      {"charging on, still 9 %", "Charging", 9.0, true, false},
  };
  for (const Case& c : cases) {
    Battery(c.status, c.percent, c.mains);
    // Clears what the case before left running, so that an active timer means a signal from this
    // tick.
    toldOfNewIcon.stop();
    window->OnTimer(CLumivexDlg::kTimerId);
    // An expected signal ends the wait at once and has up to 3000 ms. Where none is expected the
    // full 300 ms pass, and false is the right answer.
    EXPECT_EQ(RunEventsUntil([&] { return toldOfNewIcon.isActive(); }, c.told ? 3000 : 300), c.told) << c.name;
  }
}

TEST_F(AlertsWindowTest, TheSettingBringsBackTheFixedIcon) {
  harness.WriteIni("[TRAY]\nChargeIcon=0\n");
  Discharging(50.0);
  auto window = harness.Create();
  window->OnTimer(CLumivexDlg::kTimerId);
  Discharging(8.0);
  window->OnTimer(CLumivexDlg::kTimerId);
  // The fall from 50 to 8 would change the icon with the setting on, and so would the first tick;
  // here neither may.
  EXPECT_EQ(harness.Tray().iconChanges, 0);
}

}  // namespace
