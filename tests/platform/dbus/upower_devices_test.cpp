// The power service's devices as the adapter keeps them, against dbusmock's
// upower on the rig's private system bus: devices read at start, added,
// changed and removed at run time, forged signals, the service going away
// and coming back.

#include "platform/dbus/UPowerDevices.h"

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::DbusPowerDevices;
using platform::UPowerDevice;
using testsupport::DbusRig;
using testsupport::kSettleMs;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

const UPowerDevice* Find(const std::vector<UPowerDevice>& devices, const QString& model) {
  const auto it = std::find_if(devices.begin(), devices.end(), [&](const UPowerDevice& d) { return d.model == model; });
  return it == devices.end() ? nullptr : &*it;
}

// The devices of that model, once the adapter reports it as a peripheral.
bool HasPeripheral(DbusPowerDevices& devices, const QString& model, double percent) {
  const std::vector<UPowerDevice> now = devices.Devices();
  const UPowerDevice* d = Find(now, model);
  return d != nullptr && !d->powerSupply && d->percentage == percent;
}

class UPowerDevicesTest : public ::testing::Test {
 protected:
  UPowerDevicesTest() { testsupport::Application(); }
  DbusRig rig;
};

TEST_F(UPowerDevicesTest, DevicesThereAtStartAreReadWithTheirKindModelChargeAndState) {
  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  const QString mouse = rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "MX Anywhere", 45.0);
  const QString headset =
      rig.AddUPowerPeripheral("headset", platform::kUPowerHeadset, "WH-1000", 8.0, platform::kUPowerCharging);
  ASSERT_FALSE(mouse.isEmpty());
  ASSERT_FALSE(headset.isEmpty());

  DbusPowerDevices devices;
  EXPECT_TRUE(devices.Devices().empty()) << "nothing is known before the first answer, and nothing waits for it";
  ASSERT_TRUE(RunEventsUntil([&] { return devices.Devices().size() == 2; })) << rig.Logs();
  const std::vector<UPowerDevice> now = devices.Devices();
  const UPowerDevice* m = Find(now, "MX Anywhere");
  const UPowerDevice* h = Find(now, "WH-1000");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(m->path, mouse);
  EXPECT_EQ(m->type, platform::kUPowerMouse);
  EXPECT_EQ(m->percentage, 45.0);
  EXPECT_EQ(m->state, platform::kUPowerDischarging);
  EXPECT_TRUE(m->isPresent);
  EXPECT_FALSE(m->powerSupply);
  EXPECT_EQ(h->type, platform::kUPowerHeadset);
  EXPECT_EQ(h->state, platform::kUPowerCharging);
}

TEST_F(UPowerDevicesTest, FollowsDevicesAddedChangedAndRemovedAtRunTime) {
  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  DbusPowerDevices devices;
  devices.Prepare();
  RunEventsFor(kSettleMs);
  EXPECT_TRUE(devices.Devices().empty());

  const QString mouse = rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "Mouse", 45.0);
  ASSERT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Mouse", 45.0); })) << rig.Logs();
  ASSERT_TRUE(rig.SetUPowerProperties(mouse, {{"Percentage", 44.0}}));
  EXPECT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Mouse", 44.0); }, 1000))
      << "a change of the per cent shows within a second";

  const QString keyboard = rig.AddUPowerPeripheral("kbd", platform::kUPowerKeyboard, "Keys", 70.0);
  ASSERT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Keys", 70.0); })) << rig.Logs();
  ASSERT_TRUE(rig.RemoveUPowerDevice(mouse));
  ASSERT_TRUE(RunEventsUntil([&] { return devices.Devices().size() == 1; })) << rig.Logs();
  EXPECT_EQ(devices.Devices().front().path, keyboard);
}

// The forged DeviceAdded names an object the service does answer for: an
// adapter that believed the signal would read it from the service and list
// it.
TEST_F(UPowerDevicesTest, SignalsFromAnyoneButTheServiceAreNotBelieved) {
  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  const QString mouse = rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "Mouse", 45.0);
  const QString unlisted = QStringLiteral("/org/freedesktop/UPower/unlisted/mouse");
  ASSERT_TRUE(rig.AddUnlistedUPowerDevice(unlisted, "Forged", 12.0)) << rig.Logs();
  DbusPowerDevices devices;
  ASSERT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Mouse", 45.0); })) << rig.Logs();
  ASSERT_TRUE(DbusRig::ForgeUPowerDeviceRemoved(mouse));
  ASSERT_TRUE(DbusRig::ForgeUPowerDeviceAdded(unlisted));
  RunEventsFor(kSettleMs);
  ASSERT_EQ(devices.Devices().size(), 1u);
  EXPECT_EQ(devices.Devices().front().path, mouse);

  // The same signal from the service itself is believed: the object is
  // readable, so what kept it out was the sender alone.
  ASSERT_TRUE(rig.EmitUPowerDeviceAdded(unlisted));
  EXPECT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Forged", 12.0); })) << rig.Logs();
}

TEST_F(UPowerDevicesTest, TheServiceGoingAwayEmptiesTheListAndItsReturnFillsItAgain) {
  DbusPowerDevices devices;
  devices.Prepare();
  RunEventsFor(kSettleMs);
  EXPECT_TRUE(devices.Devices().empty()) << "no service on the bus";

  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  rig.AddUPowerPeripheral("mouse", platform::kUPowerMouse, "Mouse", 45.0);
  ASSERT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Mouse", 45.0); }))
      << "a service that comes up is read";

  rig.StopUPower();
  EXPECT_TRUE(RunEventsUntil([&] { return devices.Devices().empty(); })) << "the service went away";

  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  rig.AddUPowerPeripheral("headset", platform::kUPowerHeadset, "Headset", 8.0);
  EXPECT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Headset", 8.0); })) << rig.Logs();
  EXPECT_EQ(devices.Devices().size(), 1u) << "nothing of the old service stays";
}

}  // namespace
