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

// One reading reads each supply once: a details read within it takes what
// its queries read; a second one in it, or one after it, reads the battery
// as it is then.
TEST(BatteryDetailsTest, TheDetailsWithinAReadingAreWhatItsQueriesRead) {
  using platform::SysfsBatteryClass;
  using Details = std::vector<platform::BatteryDetails>;
  // The queries of a reading of the battery at path.
  const auto query = [](SysfsBatteryClass& b, const std::string& path) {
    std::uint32_t error = 0;
    const platform::BatteryHandle handle = b.Open(path, error);
    std::uint32_t tag = 0;
    platform::BATTERY_STATUS status{};
    ASSERT_EQ(b.QueryTag(handle, tag), 0u);
    ASSERT_EQ(b.QueryStatus(handle, tag, status), 0u);
    b.Close(handle);
  };
  // A whole reading of its own.
  const auto reading = [&](SysfsBatteryClass& b, const std::string& path) {
    const platform::BatteryReadScope scope(b);
    query(b, path);
  };
  struct Case {
    const char* name;
    // Reads the battery, calls change() at its point, and gives the details.
    std::function<Details(SysfsBatteryClass&, const std::string&, const std::function<void()>&)> read;
    bool asRead;
  };
  const Case cases[] = {
      {"within the reading",
       [&](SysfsBatteryClass& b, const std::string& path, const std::function<void()>& change) {
         const platform::BatteryReadScope scope(b);
         query(b, path);
         change();
         return b.ReadDetails({path});
       },
       true},
      {"after the reading ended",
       [&](SysfsBatteryClass& b, const std::string& path, const std::function<void()>& change) {
         reading(b, path);
         change();
         return b.ReadDetails({path});
       },
       false},
      {"in the next reading",
       [&](SysfsBatteryClass& b, const std::string& path, const std::function<void()>& change) {
         reading(b, path);
         change();
         const platform::BatteryReadScope scope(b);
         return b.ReadDetails({path});
       },
       false},
      {"a second details read within the reading",
       [&](SysfsBatteryClass& b, const std::string& path, const std::function<void()>& change) {
         const platform::BatteryReadScope scope(b);
         query(b, path);
         b.ReadDetails({path});
         change();
         return b.ReadDetails({path});
       },
       false},
      {"a reading whose open failed",
       [&](SysfsBatteryClass& b, const std::string& path, const std::function<void()>& change) {
         const platform::BatteryReadScope scope(b);
         std::uint32_t error = 0;
         b.Open(path + "-gone", error);
         change();
         return b.ReadDetails({path});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batterytest::SupplyTree tree;
    tree.Add("BAT0", batterytest::EnergyBattery());
    tree.Add("AC", batterytest::Mains(false));
    SysfsBatteryClass batteries(tree.Root().string());
    const std::string path = batteries.EnumerateInterfaces().at(0);
    const Details details = c.read(batteries, path, [&] { tree.Set("BAT0", "energy_now", "1000000"); });
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].energyNowUwh, c.asRead ? 37620000u : 1000000u);
  }
}

// The device's one read gives the reading and every battery's details.
TEST(BatteryDetailsTest, OneReadGivesTheReadingAndEveryBattery) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::EnergyBattery());
  tree.Add("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"serial_number", "777"}}));
  tree.Add("AC", batterytest::Mains(false));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  const platform::ScopedService<platform::BatteryClass> service(batteries);
  BatteryDevice device(nullptr);
  device.Enumerate();
  BatteryReading reading{};
  std::vector<platform::BatteryDetails> details;
  ASSERT_TRUE(device.Read(reading, device.FindAll(), details));
  EXPECT_EQ(reading.Capacity, 37620u);
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[1].serial, "777");
  // Without a battery the reading fails as the plain read does, and the
  // details are empty.
  tree.Remove("BAT0");
  tree.Remove("BAT1");
  BatteryReading failed = reading;
  EXPECT_FALSE(device.Read(failed, device.FindAll(), details));
  EXPECT_TRUE(details.empty());
}

// Between two details reads the battery in a slot is swapped for another,
// in place or by the kernel making its directory anew, with or without a
// uevent, with or without a reading between; or it is taken out.
TEST(BatteryDetailsTest, ABatterySwappedBetweenTwoDetailsReadsIsReadAsTheNewOne) {
  // Reports charge where the first battery reports energy, and has another serial number and
  // manufacturer, so a value left over from the old one shows up.
  const batterytest::Attributes other =
      batterytest::With(batterytest::ChargeBattery(), {{"serial_number", "999"}, {"manufacturer", "LGC"}});
  struct Case {
    const char* name;
    // Whether BAT0 has a uevent; without one the values can come just from its single files.
    bool uevent;
    // Whether the device makes a reading between the swap and the second details read.
    bool readingBetween;
    std::function<void(batterytest::SupplyTree&)> swap;
    const char* serial;  // nullptr: no battery
  };
  // Keeps the directory and rewrites its files. The energy and power attributes are taken away
  // because the new battery reports charge and current, and would otherwise still show the old
  // one's values.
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
    // Makes sure the class has already read the old battery's details, so that anything it keeps
    // of them is there to go stale.
    ASSERT_EQ(batteries.ReadDetails(device.DevicePaths).at(0).serial, "12345");

    c.swap(tree);
    // Adding the battery anew gives it a uevent again, so it has to be removed a second time.
    if (!c.uevent) tree.RemoveUevent("BAT0");
    if (c.readingBetween) device.Read(reading);
    const std::vector<platform::BatteryDetails> details = batteries.ReadDetails(device.DevicePaths);
    // DevicePaths is not enumerated again and still names BAT0, yet a battery that is absent or
    // unregistered must give no entry at all.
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
    // A charge of 2250000 µAh at the design voltage of 11100000 µV makes 24975000 µWh. The ull
    // suffix matters, as the product before the division is far beyond 32 bits.
    EXPECT_EQ(details[0].energyNowUwh, 2250000ull * 11100000 / 1000000);
  }
}

}  // namespace
