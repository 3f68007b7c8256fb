#pragma once
// Every battery of the machine as its history and its estimate need it,
// beyond the one reading of the first battery: who it is (model, serial),
// its energies now, full and by design, its power, its state word, its
// cycle count and the charge limit the user set, where the kernel gives
// them. A battery that counts charge (µAh) is turned into energy with its
// design voltage, as the capacities of the readings are.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct BatteryDetails {
  std::string name;  // the supply's directory name: "BAT0"
  std::string manufacturer;
  std::string model;
  std::string serial;
  std::string status;  // "Charging", "Discharging", "Not charging", "Full", "Unknown"
  std::optional<std::uint64_t> energyNowUwh;
  std::optional<std::uint64_t> energyFullUwh;
  std::optional<std::uint64_t> energyDesignUwh;
  std::optional<std::uint64_t> powerUw;  // magnitude; the status tells the direction
  std::optional<std::uint64_t> cycleCount;
  std::optional<std::uint64_t> endThreshold;    // charge_control_end_threshold, per cent
  std::optional<std::uint64_t> startThreshold;  // charge_control_start_threshold, per cent
  bool fromCharge = false;                      // the energies were converted from µAh
};

class SupplyFiles;  // SupplyAttributes.h

// The details of the battery at the interface path whose attributes files
// holds; nothing when it is not present. A value that cannot be read is
// left out.
std::optional<BatteryDetails> DetailsOf(const SupplyFiles& files, const std::string& path);

}  // namespace platform
