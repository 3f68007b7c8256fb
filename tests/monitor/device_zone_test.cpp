// The DEVICE zone with the peripherals of dbusmock's upower on the rig's
// private system bus: the tab passive while there is none, the column of
// gauges while there are, following their charge, emptied when the service
// stops and filled again when it comes back.

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"

#include "monitor/DeviceColumn.h"
#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "platform/dbus/UPowerDevices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

using monitor::Zone;
using testsupport::DbusRig;

// The title that picks the peripherals' low-charge alert out of whatever else the harness
// recorded; the test counts its occurrences.
const QString kDeviceTitle = QStringLiteral("周辺機器のバッテリー残量が少なくなりました");

// Presses and releases the left button at the widget's centre. sendEvent delivers both before
// returning, so the caller can check the result on its next line. The release carries an empty
// button set because no button is held any more.
void Click(QWidget& widget) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, {}, {});
  QCoreApplication::sendEvent(&widget, &press);
  QCoreApplication::sendEvent(&widget, &release);
}

// Ticks once a tenth of a second, with the event loop running between, until
// `done` holds.
constexpr int kTickApartMs = 100;
// The tick comes before the check, so `done` sees fresh values and there is at least one tick
// whatever the limit. The limit is tested only between ticks, so a failing wait overruns it by up
// to about one interval.
bool TickUntil(CLumivexDlg& window, const std::function<bool()>& done, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    window.OnTimer(CLumivexDlg::kTimerId);
    if (done()) return true;
    if (timer.elapsed() > milliseconds) return false;
    testsupport::RunEventsFor(kTickApartMs);
  }
}

class DeviceZoneTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
  // does not allow.
  DeviceZoneTest() { EXPECT_TRUE(rig.StartUPower()) << rig.Logs(); }
  // Declared before the harness, so it is constructed first and destroyed last.
  DbusRig rig;
  testsupport::MonitorHarness harness;
};

TEST_F(DeviceZoneTest, TheTabOpensAColumnOfPeripheralsThatFollowsThemAndTheService) {
  auto window = harness.Create();
  CButtonBar& tab = window->ZoneTab(Zone::Device);
  // A condition that never holds turns this into a plain wait of about 300 ms, so its false result
  // is ignored.
  TickUntil(
      *window, [] { return false; }, 300);
  EXPECT_TRUE(tab.m_passive) << "no peripheral yet";
  Click(tab);
  EXPECT_FALSE(window->ZoneOpen(Zone::Device));

  const QString mouse = rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "Mouse", 45.0);
  rig.AddUPowerPeripheral("headset", platform::kUPowerHeadset, "Headset", 8.0);
  // Rows are counted while the zone is closed too; opening it only decides whether their gauges
  // show.
  ASSERT_TRUE(TickUntil(*window, [&] { return window->DeviceRowsInUse() == 2; })) << rig.Logs();
  EXPECT_FALSE(tab.m_passive);
  EXPECT_FALSE(window->DeviceGauges()[0].isVisibleTo(window.get())) << "the zone is still closed";
  Click(tab);
  ASSERT_TRUE(window->ZoneOpen(Zone::Device));
  // The choice is already in the ini right after the click, without waiting for the window to
  // close.
  EXPECT_NE(harness.ReadIni().find("ZoneShow02=1"), std::string::npos);
  // Both references are into this window and must not be used once it is reset below.
  CButtonBar& first = window->DeviceGauges()[0];
  CButtonBar& second = window->DeviceGauges()[1];
  EXPECT_TRUE(first.isVisibleTo(window.get()));
  EXPECT_TRUE(second.isVisibleTo(window.get()));
  EXPECT_FALSE(window->DeviceGauges()[2].isVisibleTo(window.get()));
  EXPECT_EQ(first.GetWindowText(), QStringLiteral("MICE"));
  EXPECT_EQ(first.FormatValue(), QStringLiteral("45%"));
  EXPECT_EQ(first.toolTip(), QStringLiteral("MICE 45% , Mouse"));
  EXPECT_EQ(first.m_value, 45.0);
  EXPECT_EQ(first.m_faceColor, monitor::kIdleGrey);
  EXPECT_EQ(second.GetWindowText(), QStringLiteral("HEAD"));
  EXPECT_EQ(second.m_value, 8.0);
  EXPECT_EQ(second.m_faceColor, monitor::ChargeStateOf(BATTERY_DISCHARGING).face) << "below 20 %";
  EXPECT_EQ(first.geometry(), QRect(284, 28, 70, 24));
  // Every caption leaves room for a number of three digits in the panel's
  // font, within the tenth of the width kept free on either side.
  const QFontMetrics metrics(window->font());
  // For the gauge 70 wide: 68 inside the border, less 6 on either side (68 / 10 in whole numbers),
  // leaves 56 pixels for caption and number.
  const int room = first.width() - 2 - 2 * ((first.width() - 2) / 10);
  const int number = metrics.horizontalAdvance(QStringLiteral("100"));
  // Walks the type numbers from the first constant to the last, so a type numbered outside that
  // range would go unmeasured.
  for (std::uint32_t type = platform::kUPowerUnknown; type <= platform::kUPowerBluetoothGeneric; ++type) {
    const QString caption = monitor::DeviceCaption(type);
    EXPECT_LE(metrics.horizontalAdvance(caption) + number, room) << caption.toStdString();
  }
  EXPECT_EQ(window->height(), 124) << "the column fits the collapsed panel";
  int deviceBalloons = 0;
  // Only the headset at 8 % counts here; the mouse at 45 % must add nothing.
  for (const QString& title : harness.Alerts().Titles()) deviceBalloons += title == kDeviceTitle ? 1 : 0;
  EXPECT_EQ(deviceBalloons, 1) << "the headset below 10 %, once";

  ASSERT_TRUE(rig.SetUPowerProperties(mouse, {{"Percentage", 40.0}}));
  // The limit is cut from the default 5000 ms to 1000, since how soon the change shows is part of
  // what is checked.
  EXPECT_TRUE(TickUntil(
      *window, [&] { return first.m_value == 40.0; }, 1000))
      << "within a second";

  rig.StopUPower();
  ASSERT_TRUE(TickUntil(*window, [&] { return window->DeviceRowsInUse() == 0; })) << "the service stopped";
  EXPECT_TRUE(tab.m_passive);
  EXPECT_FALSE(first.isVisibleTo(window.get()));
  EXPECT_TRUE(window->ZoneOpen(Zone::Device)) << "the choice stays for when peripherals come back";

  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  rig.AddUPowerPeripheral("kbd", platform::kUPowerKeyboard, "Keys", 70.0);
  // Exactly one row: the mouse and the headset do not return with the restarted service, and the
  // keyboard takes the first gauge.
  ASSERT_TRUE(TickUntil(*window, [&] { return window->DeviceRowsInUse() == 1; })) << "the service came back";
  EXPECT_TRUE(first.isVisibleTo(window.get()));
  EXPECT_EQ(first.GetWindowText(), QStringLiteral("KBD"));

  // A new start with the zone remembered open shows the column at once.
  window.reset();
  // The same harness, so the new window reads the ini in which the first one left the zone open.
  auto again = harness.Create();
  ASSERT_TRUE(TickUntil(*again, [&] { return again->DeviceRowsInUse() == 1; }));
  EXPECT_TRUE(again->DeviceGauges()[0].isVisibleTo(again.get()));
  // The zone starts open this time, so the click closes it and the ini must now say 0.
  Click(again->ZoneTab(Zone::Device));
  EXPECT_FALSE(again->DeviceGauges()[0].isVisibleTo(again.get()));
  EXPECT_NE(harness.ReadIni().find("ZoneShow02=0"), std::string::npos);
}

}  // namespace
