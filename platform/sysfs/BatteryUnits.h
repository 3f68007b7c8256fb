#pragma once
// What a supply's attributes say, in the units of the battery queries:
// capacities in mWh (a charge taken at the design voltage, a bare per cent
// in relative units out of 100), the voltage in mV, the rate in mW (the
// power, or the current at the present voltage) and the power-state bits of
// the status. A value the driver does not give becomes its unknown marker;
// one beyond the 32 bits of the answer fails with ERROR_INVALID_DATA.

#include "platform/sysfs/BatteryClass.h"
#include "platform/sysfs/SupplyAttributes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which family of attributes the driver reports capacities in.
enum class CapacityBasis { Energy, Charge, Percent, None };

CapacityBasis DetectBasis(const SupplyFiles& directory);

std::uint32_t MicroToMilli(const std::optional<std::uint64_t>& micro, std::uint32_t unknown, std::uint32_t& milli);

// The full and design capacities of information, by one basis each; they
// fail with ERROR_FILE_NOT_FOUND when the full capacity is missing.
std::uint32_t ReadEnergyCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information);
std::uint32_t ReadChargeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information);
std::uint32_t ReadRelativeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information);

std::uint32_t ReadRemainingCapacity(const SupplyFiles& directory, CapacityBasis basis, std::uint32_t& capacity);
// The charge now and full as the attributes of the basis give them;
// ERROR_FILE_NOT_FOUND when either is missing.
std::uint32_t ReadChargeUnits(const SupplyFiles& directory, CapacityBasis basis, ChargeUnits& charge);
std::uint32_t ReadRateMagnitude(const SupplyFiles& directory, std::optional<std::uint32_t>& milliwatts);
std::int32_t SignedRate(std::uint32_t magnitude, std::string_view state);
std::uint32_t PowerStateOf(std::string_view state, const std::optional<std::string>& level);

}  // namespace platform
