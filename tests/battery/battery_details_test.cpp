// Every battery's details from a fixture power_supply tree: identity, the
// optional attributes, absent batteries and peripherals left out.

#include "battery/fixtures/SupplyTree.h"
#include "history/BatterySnapshot.h"
#include "platform/sysfs/BatteryClass.h"

#include <gtest/gtest.h>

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

  const history::Sample sample = history::SampleOf(details[0], {1000, false, "balanced"});
  EXPECT_EQ(sample.battery, (history::BatteryIdentity{"45N1001", "12345", 57020}));
  EXPECT_EQ(sample.powerMw, -8514);
  EXPECT_EQ(sample.energyMwh, 37620);
  EXPECT_EQ(sample.cycles, 321);
  EXPECT_EQ(sample.endThreshold, 80);
}

}  // namespace
