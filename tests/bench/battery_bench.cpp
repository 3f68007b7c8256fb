#include "battery/BatteryDevice.h"
#include "battery/fixtures/SupplyTree.h"
#include "platform/sysfs/BatteryClass.h"

#include <benchmark/benchmark.h>

namespace {

// One complete read of a laptop-like tree: a battery, the mains adapter, a
// USB-C port and a wireless mouse; with each supply's uevent as the kernel
// gives it (argument 1), and without (0), as older kernels do.
void BM_BatteryDeviceRead(benchmark::State& state) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::EnergyBattery());
  tree.Add("AC", batterytest::Mains(true));
  tree.Add("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "0"}});
  tree.Add("hidpp_battery_0", batterytest::With(batterytest::EnergyBattery(), {{"scope", "Device"}}));
  if (state.range(0) == 0) {
    for (const char* supply : {"BAT0", "AC", "ucsi-source-psy-USBC000:001", "hidpp_battery_0"})
      tree.RemoveUevent(supply);
  }
  platform::SysfsBatteryClass batteries(tree.Root().string());
  platform::ScopedService<platform::BatteryClass> service(batteries);
  BatteryDevice device(nullptr);
  device.Enumerate();
  BatteryReading reading{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.Read(reading));
    benchmark::DoNotOptimize(reading);
  }
  if (reading.StatusError != 0) state.SkipWithError("the read failed");
}
BENCHMARK(BM_BatteryDeviceRead)->Arg(1)->Arg(0);

// Every battery's details on the same tree with a second battery, as the
// history and the estimate read them every few seconds (the batteries
// found once a minute).
void BM_BatteryDetailsRead(benchmark::State& state) {
  batterytest::SupplyTree tree;
  tree.Add("BAT0", batterytest::EnergyBattery());
  tree.Add("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"serial_number", "2"}}));
  tree.Add("AC", batterytest::Mains(true));
  tree.Add("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "0"}});
  tree.Add("hidpp_battery_0", batterytest::With(batterytest::EnergyBattery(), {{"scope", "Device"}}));
  platform::SysfsBatteryClass batteries(tree.Root().string());
  const std::vector<std::string> interfaces = batteries.EnumerateInterfaces();
  std::size_t found = 0;
  for (auto _ : state) {
    found = batteries.ReadDetails(interfaces).size();
    benchmark::DoNotOptimize(found);
  }
  if (found != 2) state.SkipWithError("the batteries were not found");
}
BENCHMARK(BM_BatteryDetailsRead);

}  // namespace
