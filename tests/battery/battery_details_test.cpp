// Every battery's details from a fixture power_supply tree: identity, the
// optional attributes, absent batteries and peripherals left out; what a
// reading just read serves the details, a battery changed since is read as
// it is now.

#include "battery/BatteryDevice.h"
#include "battery/fixtures/SupplyTree.h"
#include "history/BatterySnapshot.h"
#include "platform/sysfs/BatteryClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(BatteryDetailsTest, EveryPresentSystemBatteryWithWhatItTells) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::With(batterytest::EnergyBattery(),
                                     {{"cycle_count", "321"}, {"charge_control_end_threshold", "80"}}));
  tree.Add("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"present", "0"}}));
  tree.Add("BAT10", batterytest::With(batterytest::EnergyBattery(), {{"serial_number", "777"}}, {"power_now"}));
  tree.Add("hidpp_battery_0", batterytest::With(batterytest::EnergyBattery(), {{"scope", "Device"}}));
  tree.Add("AC", batterytest::Mains(false));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(batteries.EnumerateInterfaces());
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].name, "BAT0");
  EXPECT_EQ(details[0].model, "45N1001");
  EXPECT_EQ(details[0].serial, "12345");
  EXPECT_EQ(details[0].status, "Discharging");
  EXPECT_EQ(details[0].energyNowUwh, 37620000u);
  EXPECT_EQ(details[0].energyDesignUwh, 57020000u);
  EXPECT_EQ(details[0].powerUw, 8514000u);
  EXPECT_EQ(details[0].cycleCount, 321u);
  EXPECT_EQ(details[0].endThreshold, 80u);
  EXPECT_EQ(details[1].name, "BAT10");
  EXPECT_FALSE(details[1].cycleCount.has_value());
  EXPECT_FALSE(details[1].endThreshold.has_value());
  // No power_now: the current at the present voltage is not there either.
  EXPECT_FALSE(details[1].powerUw.has_value());

  const history::Sample sample = history::SampleOf(details[0], {1000, false, "balanced", std::nullopt});
  EXPECT_EQ(sample.battery, (history::BatteryIdentity{"45N1001", "12345", 57020}));
  EXPECT_EQ(sample.powerMw, -8514);
  EXPECT_EQ(sample.energyMwh, 37620);
  EXPECT_EQ(sample.cycles, 321);
  EXPECT_EQ(sample.endThreshold, 80);
}

// A driver passes on whatever bytes the battery holds: the names that come
// from it are valid UTF-8, each ill-formed part one U+FFFD.
TEST(BatteryDetailsTest, NamesFromTheBatteryAreValidUtf8) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::With(batterytest::EnergyBattery(), {{"model_name",
                                                                     "45N\xE9\xFF"
                                                                     "01"},
                                                                    {"manufacturer", "SANY\xC3"}}));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(batteries.EnumerateInterfaces());
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].model,
            "45N\xEF\xBF\xBD\xEF\xBF\xBD"
            "01");
  EXPECT_EQ(details[0].manufacturer, "SANY\xEF\xBF\xBD");
  EXPECT_EQ(details[0].serial, "12345");
}

// The tick reads the first battery, then (every few seconds) the details
// of all: right after a reading they come from what it read; after anything
// that may have changed the battery meanwhile, from the battery.
TEST(BatteryDetailsTest, TheDetailsRightAfterAReadingAreWhatItRead) {
  using platform::SysfsBatteryClass;
  struct Case {
    const char* name;
    std::function<void(SysfsBatteryClass&, std::int64_t& now)> between;
    bool asRead;
  };
  const Case cases[] = {
      {"nothing between", [](SysfsBatteryClass&, std::int64_t&) {}, true},
      {"just within the interval",
       [](SysfsBatteryClass&, std::int64_t& now) { now += SysfsBatteryClass::kShareInterval - 1; }, true},
      {"the interval passed", [](SysfsBatteryClass&, std::int64_t& now) { now += SysfsBatteryClass::kShareInterval; },
       false},
      {"the clock set back", [](SysfsBatteryClass&, std::int64_t& now) { now -= 1; }, false},
      {"a details read already took it",
       [](SysfsBatteryClass& b, std::int64_t&) { b.ReadDetails(b.EnumerateInterfaces()); }, false},
      {"an open outside a reading",
       [](SysfsBatteryClass& b, std::int64_t&) {
         std::uint32_t error = 0;
         b.Close(b.Open(b.EnumerateInterfaces().front(), error));
       },
       false},
      {"a reading that failed",
       [](SysfsBatteryClass& b, std::int64_t&) {
         const platform::BatteryReadScope scope(b);
         std::uint32_t error = 0;
         b.Open("/nonexistent/BAT0", error);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batterytest::SupplyTree tree;
    tree.Add("BAT0", batterytest::EnergyBattery());
    tree.Add("AC", batterytest::Mains(false));
    std::int64_t now = 1'000'000'000;
    SysfsBatteryClass batteries(tree.Root().string(), [&now] { return now; });
    const platform::ScopedService<platform::BatteryClass> service(batteries);
    BatteryDevice device(nullptr);
    device.Enumerate();
    BatteryReading reading{};
    ASSERT_TRUE(device.Read(reading));
    tree.Set("BAT0", "energy_now", "1000000");
    c.between(batteries, now);
    const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(device.DevicePaths);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].energyNowUwh, c.asRead ? 37620000u : 1000000u);
  }
}

// Between two details reads the battery in a slot is swapped for another,
// in place or by the kernel making its directory anew, with or without a
// uevent, with or without a reading between; or it is taken out.
TEST(BatteryDetailsTest, ABatterySwappedBetweenTwoDetailsReadsIsReadAsTheNewOne) {
  const batterytest::Attributes other =
      batterytest::With(batterytest::ChargeBattery(), {{"serial_number", "999"}, {"manufacturer", "LGC"}});
  struct Case {
    const char* name;
    bool uevent;
    bool readingBetween;
    std::function<void(batterytest::SupplyTree&)> swap;
    const char* serial;  // nullptr: no battery
  };
  const auto inPlace = [other](batterytest::SupplyTree& tree) {
    for (const batterytest::Attribute& a : other) tree.Set("BAT0", a.name, a.value);
    tree.Unset("BAT0", "energy_now");
    tree.Unset("BAT0", "energy_full");
    tree.Unset("BAT0", "power_now");
  };
  const auto anew = [other](batterytest::SupplyTree& tree) {
    tree.Remove("BAT0");
    tree.Add("BAT0", other);
  };
  const auto takenOut = [](batterytest::SupplyTree& tree) { tree.Set("BAT0", "present", "0"); };
  const auto gone = [](batterytest::SupplyTree& tree) { tree.Remove("BAT0"); };
  const Case cases[] = {
      {"in place", true, false, inPlace, "999"},
      {"in place, after a reading", true, true, inPlace, "999"},
      {"in place, no uevent", false, true, inPlace, "999"},
      {"directory anew", true, false, anew, "999"},
      {"directory anew, after a reading", true, true, anew, "999"},
      {"directory anew, no uevent", false, false, anew, "999"},
      {"taken out", true, true, takenOut, nullptr},
      {"unregistered", true, false, gone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batterytest::SupplyTree tree;
    tree.Add("BAT0", batterytest::EnergyBattery());
    if (!c.uevent) tree.RemoveUevent("BAT0");
    tree.Add("AC", batterytest::Mains(false));
    platform::SysfsBatteryClass batteries(tree.Root().string());
    const platform::ScopedService<platform::BatteryClass> service(batteries);
    BatteryDevice device(nullptr);
    device.Enumerate();
    BatteryReading reading{};
    ASSERT_TRUE(device.Read(reading));
    ASSERT_EQ(batteries.ReadDetails(device.DevicePaths).at(0).serial, "12345");

    c.swap(tree);
    if (!c.uevent) tree.RemoveUevent("BAT0");
    if (c.readingBetween) device.Read(reading);
    const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(device.DevicePaths);
    if (c.serial == nullptr) {
      EXPECT_TRUE(details.empty());
      continue;
    }
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].serial, c.serial);
    EXPECT_EQ(details[0].manufacturer, "LGC");
    EXPECT_EQ(details[0].model, "PA5109U");
    EXPECT_TRUE(details[0].fromCharge);
    EXPECT_EQ(details[0].status, "Charging");
    EXPECT_EQ(details[0].energyNowUwh, 2250000ull * 11100000 / 1000000);
  }
}

}  // namespace
