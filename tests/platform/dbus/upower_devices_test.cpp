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

// The result points into the list passed in, so callers keep that list in a local for as long as
// they use the pointer. The first device of the model wins; null means there is none.
const UPowerDevice* Find(const std::vector<UPowerDevice>& devices, const QString& model) {
  const auto it = std::find_if(devices.begin(), devices.end(), [&](const UPowerDevice& d) { return d.model == model; });
  return it == devices.end() ? nullptr : &*it;
}

// The devices of that model, once the adapter reports it as a peripheral.
bool HasPeripheral(DbusPowerDevices& devices, const QString& model, double percent) {
  const std::vector<UPowerDevice> now = devices.Devices();
  const UPowerDevice* d = Find(now, model);
  // The exact comparison of doubles holds because the tests use whole numbers, which a double
  // carries without rounding.
  return d != nullptr && !d->powerSupply && d->percentage == percent;
}

// gtest builds a new fixture for each test, so no device or service is left over from the one
// before. The rig, being a member, is constructed before the constructor's body asks for the
// application.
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

  // Made after both devices were added, so no signal of their arrival can reach it; it has to ask
  // the service for its list. Prepare() is not called here, and the devices must come all the
  // same.
  DbusPowerDevices devices;
  EXPECT_TRUE(devices.Devices().empty()) << "nothing is known before the first answer, and nothing waits for it";
  ASSERT_TRUE(RunEventsUntil([&] { return devices.Devices().size() == 2; })) << rig.Logs();
  const std::vector<UPowerDevice> now = devices.Devices();
  // Looked up by model, since the order of the list is not part of what is tested.
  const UPowerDevice* m = Find(now, "MX Anywhere");
  const UPowerDevice* h = Find(now, "WH-1000");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(m->path, mouse);
  EXPECT_EQ(m->type, platform::kUPowerMouse);
  EXPECT_EQ(m->percentage, 45.0);
  // The mouse was added without a state, so this is the rig's default; the headset, given one
  // explicitly, shows that the state is really read.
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
  // Gives the adapter time to read the still empty list. The mouse added next then has to arrive
  // by way of a signal and not with the first reading.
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
  // The keyboard stays in the list so that the removal is seen to take the named device and not to
  // clear everything.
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
  // The adapter must know the real mouse before the forgeries start: a forged removal of a device
  // not yet listed would change nothing and prove nothing.
  ASSERT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Mouse", 45.0); })) << rig.Logs();
  ASSERT_TRUE(DbusRig::ForgeUPowerDeviceRemoved(mouse));
  ASSERT_TRUE(DbusRig::ForgeUPowerDeviceAdded(unlisted));
  // Nothing is expected to happen, so there is no condition to wait for; the loop runs for a fixed
  // time instead. One device with the mouse's path then rules out both forgeries, the removal and
  // the addition.
  RunEventsFor(kSettleMs);
  ASSERT_EQ(devices.Devices().size(), 1u);
  EXPECT_EQ(devices.Devices().front().path, mouse);

  // The same signal from the service itself is believed: the object is
  // readable, so what kept it out was the sender alone.
  ASSERT_TRUE(rig.EmitUPowerDeviceAdded(unlisted));
  EXPECT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Forged", 12.0); })) << rig.Logs();
}

TEST_F(UPowerDevicesTest, TheServiceGoingAwayEmptiesTheListAndItsReturnFillsItAgain) {
  // The adapter is made before there is a service, so the service's appearance on the bus has to
  // set off the reading.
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
  // Another device than before the stop: had the old mouse stayed, the list would hold two entries
  // and the count below would fail.
  rig.AddUPowerPeripheral("headset", platform::kUPowerHeadset, "Headset", 8.0);
  EXPECT_TRUE(RunEventsUntil([&] { return HasPeripheral(devices, "Headset", 8.0); })) << rig.Logs();
  EXPECT_EQ(devices.Devices().size(), 1u) << "nothing of the old service stays";
}

}  // namespace

// ---- the charge limit (UPower 1.90's interface on dbusmock's devices) -------

namespace {

using platform::ChargeThreshold;
using platform::SwitchOutcome;

// Nothing is returned in two cases, for a path that is not listed and for a device without the
// interface. Tests that must tell them apart look at the list itself.
std::optional<ChargeThreshold> ThresholdOf(DbusPowerDevices& devices, const QString& path) {
  for (const UPowerDevice& d : devices.Devices()) {
    if (d.path == path) return d.chargeThreshold;
  }
  return std::nullopt;
}

// Switches and waits for the answer; nothing when none came.
std::optional<SwitchOutcome> Switch(DbusPowerDevices& devices, const QString& path, bool on) {
  QObject context;
  std::optional<SwitchOutcome> outcome;
  devices.EnableChargeThreshold(path, on, &context, [&outcome](SwitchOutcome o) { outcome = o; });
  // The callback must not run inside the call itself, so a caller may finish its own work before
  // the answer comes.
  EXPECT_FALSE(outcome) << "answered later, from the event loop";
  // A wait that runs out is not reported here: the outcome stays empty, compares unequal to every
  // SwitchOutcome and so fails the caller's check.
  RunEventsUntil([&] { return outcome.has_value(); });
  return outcome;
}

class ChargeThresholdTest : public UPowerDevicesTest {
 protected:
  // A battery with the limit as the service tells it, read by a new adapter.
  QString Battery(bool supported, bool enabled) {
    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // failure is told by an empty path, which the tests assert on.
    if (!rig.StartUPower()) return {};
    const QString path = rig.AddUPowerBattery("BAT0", 60.0);
    if (path.isEmpty() || !rig.AddUPowerChargeThreshold(path, supported, enabled, 75, 80)) return {};
    // Made only once the interface is on the battery, so the limit comes with the first reading.
    devices = std::make_unique<DbusPowerDevices>();
    RunEventsUntil([&] { return ThresholdOf(*devices, path).has_value(); });
    return path;
  }
  // A member of the derived class, and so destroyed before the rig in the base: the adapter goes
  // while its bus still exists.
  std::unique_ptr<DbusPowerDevices> devices;
};

TEST_F(ChargeThresholdTest, TheFourPropertiesAreReadAndTheLimitSwitchedOnOffOn) {
  const QString path = Battery(true, false);
  ASSERT_FALSE(path.isEmpty()) << rig.Logs();
  EXPECT_EQ(ThresholdOf(*devices, path), (ChargeThreshold{true, false, 75, 80}));
  // The limit starts off, so each pass asks for the opposite of the current state, and the wait
  // for the new value cannot be met by the old one. The calls recorded below must then be exactly
  // these three, in this order.
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    EXPECT_EQ(Switch(*devices, path, on), SwitchOutcome::Done) << rig.Logs();
    EXPECT_TRUE(RunEventsUntil([&] { return ThresholdOf(*devices, path)->enabled == on; }, 1000));
  }
  EXPECT_EQ(rig.UPowerThresholdCalls(path), (std::vector<bool>{true, false, true}));
}

TEST_F(ChargeThresholdTest, ARefusalLeavesTheLimitAsItWasAndSaysSo) {
  const QString path = Battery(true, true);
  ASSERT_FALSE(path.isEmpty()) << rig.Logs();
  ASSERT_TRUE(rig.SetUPowerChargeThresholdAnswer(path, DbusRig::ThresholdAnswer::Refuse));
  EXPECT_EQ(Switch(*devices, path, false), SwitchOutcome::Refused);
  // Time for a late change or a repeated call to show itself before the state and the record of
  // calls are read.
  RunEventsFor(kSettleMs);
  EXPECT_EQ(ThresholdOf(*devices, path), (ChargeThreshold{true, true, 75, 80}));
  EXPECT_EQ(rig.UPowerThresholdCalls(path), std::vector<bool>{false}) << "asked once, never again by itself";
}

TEST_F(ChargeThresholdTest, WithoutTheInterfaceOrTheServiceASwitchFails) {
  ASSERT_TRUE(rig.StartUPower()) << rig.Logs();
  const QString path = rig.AddUPowerBattery("BAT0", 60.0);
  DbusPowerDevices plain;
  ASSERT_TRUE(RunEventsUntil([&] { return plain.Devices().size() == 1; })) << rig.Logs();
  EXPECT_FALSE(plain.Devices().front().chargeThreshold) << "a service without the interface";
  // Failed stands apart from Refused: here there is no method to call, while a refusal is an
  // answer from a service that has one.
  EXPECT_EQ(Switch(plain, path, true), SwitchOutcome::Failed);
  EXPECT_EQ(Switch(plain, QStringLiteral("/org/freedesktop/UPower/devices/none"), true), SwitchOutcome::Failed);
  rig.StopUPower();
  // The adapter must have noticed the loss before the last switch, so that it is asked for a
  // device it no longer lists.
  ASSERT_TRUE(RunEventsUntil([&] { return plain.Devices().empty(); }));
  EXPECT_EQ(Switch(plain, path, true), SwitchOutcome::Failed) << "the service gone";
}

TEST_F(ChargeThresholdTest, TheServiceGoingWhileASwitchIsOnItsWayFailsIt) {
  const QString path = Battery(true, false);
  ASSERT_FALSE(path.isEmpty()) << rig.Logs();
  // The method takes its time, and the service ends meanwhile.
  ASSERT_TRUE(rig.SetUPowerChargeThresholdAnswer(path, DbusRig::ThresholdAnswer::Hang));
  QObject context;
  std::optional<SwitchOutcome> outcome;
  // Called directly and not through Switch(), which would wait for the answer; the service has to
  // be stopped between the call and its outcome.
  devices->EnableChargeThreshold(path, true, &context, [&outcome](SwitchOutcome o) { outcome = o; });
  // Lets the call reach the service, so that it is pending there when the service ends.
  RunEventsFor(200);
  rig.StopUPower();
  // Far less than the 25 seconds QtDBus waits for a reply by default, so running into that timeout
  // would not pass for noticing that the service is gone.
  EXPECT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }, 3000));
  EXPECT_EQ(outcome, SwitchOutcome::Failed);
  EXPECT_TRUE(devices->Devices().empty());
}

TEST_F(ChargeThresholdTest, DebiansRealUPowerHasNoChargeLimitAndNothingFails) {
  if (!DbusRig::RealUPowerInstalled()) GTEST_SKIP() << "upowerd is not installed (scripts/deps.sh test installs it)";
  if (!rig.StartRealUPower()) GTEST_SKIP() << "upowerd cannot run on the private bus here: " << rig.Logs();
  DbusPowerDevices real;
  real.Prepare();
  RunEventsFor(kSettleMs);
  // The list may be empty on a machine without batteries; the switch after the loop still checks
  // something then.
  for (const UPowerDevice& d : real.Devices()) {
    EXPECT_FALSE(d.chargeThreshold) << d.path.toStdString() << ": 0.99 has no charge limit";
  }
  EXPECT_EQ(Switch(real, QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), true), SwitchOutcome::Failed);
}

}  // namespace
