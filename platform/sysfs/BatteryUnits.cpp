#include "platform/sysfs/BatteryUnits.h"

#include "platform/sysfs/SupplyAttributes.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
namespace {

using namespace winerror;

constexpr std::uint64_t kMaxUnsigned32 = 0xFFFFFFFE;  // 0xFFFFFFFF is the unknown marker
constexpr std::uint64_t kMaxRate = INT32_MAX;         // so that -rate never meets the unknown marker
constexpr std::uint32_t kRelativeFull = 100;          // a bare per cent's full

// value / divisor, failing as invalid data beyond limit.
std::uint32_t ScaleDown(std::uint64_t value, std::uint64_t divisor, std::uint64_t limit, std::uint32_t& out) {
  const std::uint64_t scaled = value / divisor;
  if (scaled > limit) return ERROR_INVALID_DATA;
  out = static_cast<std::uint32_t>(scaled);
  return ERROR_SUCCESS;
}

// (a * b) / divisor; a product beyond 64 bits is beyond 32 bits after the
// division by 10^9 as well.
std::uint32_t ScaleDownProduct(std::uint64_t a, std::uint64_t b, std::uint64_t divisor, std::uint64_t limit,
                               std::uint32_t& out) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return ERROR_INVALID_DATA;
  return ScaleDown(product, divisor, limit, out);
}

// µAh at µV to mWh; the unknown marker when either is missing.
std::uint32_t ChargeToEnergy(const std::optional<std::uint64_t>& microampHours,
                             const std::optional<std::uint64_t>& microvolts, std::uint32_t& milliwattHours) {
  milliwattHours = BATTERY_UNKNOWN_CAPACITY;
  if (!microampHours || !microvolts) return ERROR_SUCCESS;
  return ScaleDownProduct(*microampHours, *microvolts, 1000000000, kMaxUnsigned32, milliwattHours);
}

// The first of the attributes that gives a non-zero value (drivers without a
// design voltage sometimes print 0).
std::uint32_t ReadFirstNonZero(const SupplyFiles& directory, std::initializer_list<const char*> names,
                               std::optional<std::uint64_t>& value) {
  for (const char* name : names) {
    if (const std::uint32_t error = ReadUnsigned(directory, name, value)) return error;
    if (value && *value != 0) return ERROR_SUCCESS;
  }
  value.reset();
  return ERROR_SUCCESS;
}

// Voltage to turn a charge into energy: the nominal one where known.
std::uint32_t ReadDesignVoltage(const SupplyFiles& directory, std::optional<std::uint64_t>& microvolts) {
  return ReadFirstNonZero(directory, {"voltage_min_design", "voltage_max_design", "voltage_now"}, microvolts);
}

// Voltage to turn a current into power: the present one where known.
std::uint32_t ReadPresentVoltage(const SupplyFiles& directory, std::optional<std::uint64_t>& microvolts) {
  return ReadFirstNonZero(directory, {"voltage_now", "voltage_min_design", "voltage_max_design"}, microvolts);
}

}  // namespace

// µWh or µV to mWh or mV; the unknown marker when the driver gives none.
std::uint32_t MicroToMilli(const std::optional<std::uint64_t>& micro, std::uint32_t unknown, std::uint32_t& milli) {
  milli = unknown;
  return micro ? ScaleDown(*micro, 1000, kMaxUnsigned32, milli) : ERROR_SUCCESS;
}

CapacityBasis DetectBasis(const SupplyFiles& directory) {
  if (Exists(directory, "energy_full") || Exists(directory, "energy_now")) return CapacityBasis::Energy;
  if (Exists(directory, "charge_full") || Exists(directory, "charge_now")) return CapacityBasis::Charge;
  if (Exists(directory, "capacity")) return CapacityBasis::Percent;
  return CapacityBasis::None;
}

std::uint32_t ReadEnergyCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> full, design;
  if (const std::uint32_t error = ReadUnsigned(directory, "energy_full", full)) return error;
  if (!full) return ERROR_FILE_NOT_FOUND;
  if (const std::uint32_t error = ReadUnsigned(directory, "energy_full_design", design)) return error;
  if (const std::uint32_t error = MicroToMilli(full, BATTERY_UNKNOWN_CAPACITY, information.FullChargedCapacity))
    return error;
  return MicroToMilli(design, BATTERY_UNKNOWN_CAPACITY, information.DesignedCapacity);
}

std::uint32_t ReadChargeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> full, design, microvolts;
  if (const std::uint32_t error = ReadUnsigned(directory, "charge_full", full)) return error;
  if (!full) return ERROR_FILE_NOT_FOUND;
  if (const std::uint32_t error = ReadUnsigned(directory, "charge_full_design", design)) return error;
  if (const std::uint32_t error = ReadDesignVoltage(directory, microvolts)) return error;
  if (const std::uint32_t error = ChargeToEnergy(full, microvolts, information.FullChargedCapacity)) return error;
  return ChargeToEnergy(design, microvolts, information.DesignedCapacity);
}

// A battery that tells only its per cent is reported in relative units
// out of 100, which keeps Capacity / FullChargedCapacity right.
std::uint32_t ReadRelativeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> percent;
  if (const std::uint32_t error = ReadUnsigned(directory, "capacity", percent)) return error;
  if (!percent) return ERROR_FILE_NOT_FOUND;
  information.Capabilities |= BATTERY_CAPACITY_RELATIVE;
  information.DesignedCapacity = kRelativeFull;
  information.FullChargedCapacity = kRelativeFull;
  return ERROR_SUCCESS;
}

std::uint32_t ReadRemainingCapacity(const SupplyFiles& directory, CapacityBasis basis, std::uint32_t& capacity) {
  capacity = BATTERY_UNKNOWN_CAPACITY;
  std::optional<std::uint64_t> now, microvolts;
  switch (basis) {
    case CapacityBasis::Energy:
      if (const std::uint32_t error = ReadUnsigned(directory, "energy_now", now)) return error;
      return MicroToMilli(now, BATTERY_UNKNOWN_CAPACITY, capacity);
    case CapacityBasis::Charge:
      if (const std::uint32_t error = ReadUnsigned(directory, "charge_now", now)) return error;
      if (const std::uint32_t error = ReadDesignVoltage(directory, microvolts)) return error;
      return ChargeToEnergy(now, microvolts, capacity);
    case CapacityBasis::Percent:
      if (const std::uint32_t error = ReadUnsigned(directory, "capacity", now)) return error;
      return now ? ScaleDown(*now, 1, kMaxUnsigned32, capacity) : ERROR_SUCCESS;
    case CapacityBasis::None: break;
  }
  return ERROR_SUCCESS;
}

std::uint32_t ReadChargeUnits(const SupplyFiles& directory, CapacityBasis basis, ChargeUnits& charge) {
  std::optional<std::uint64_t> now, full;
  std::uint32_t error = ERROR_SUCCESS;
  switch (basis) {
    case CapacityBasis::Energy:
      error = ReadUnsigned(directory, "energy_now", now);
      if (!error) error = ReadUnsigned(directory, "energy_full", full);
      break;
    case CapacityBasis::Charge:
      error = ReadUnsigned(directory, "charge_now", now);
      if (!error) error = ReadUnsigned(directory, "charge_full", full);
      break;
    case CapacityBasis::Percent:
      error = ReadUnsigned(directory, "capacity", now);
      full = kRelativeFull;
      break;
    case CapacityBasis::None: break;
  }
  if (error) return error;
  if (!now || !full) return ERROR_FILE_NOT_FOUND;
  charge = {*now, *full};
  return ERROR_SUCCESS;
}

// Magnitude of the rate in mW, from power_now or else current_now times
// the voltage; nullopt when the driver gives neither.
std::uint32_t ReadRateMagnitude(const SupplyFiles& directory, std::optional<std::uint32_t>& milliwatts) {
  milliwatts.reset();
  std::optional<std::uint64_t> power, current, microvolts;
  std::uint32_t scaled = 0;
  if (const std::uint32_t error = ReadMagnitude(directory, "power_now", power)) return error;
  if (power) {
    if (const std::uint32_t error = ScaleDown(*power, 1000, kMaxRate, scaled)) return error;
    milliwatts = scaled;
    return ERROR_SUCCESS;
  }
  if (const std::uint32_t error = ReadMagnitude(directory, "current_now", current)) return error;
  if (!current) return ERROR_SUCCESS;
  if (const std::uint32_t error = ReadPresentVoltage(directory, microvolts)) return error;
  if (!microvolts) return ERROR_SUCCESS;
  if (const std::uint32_t error = ScaleDownProduct(*current, *microvolts, 1000000000, kMaxRate, scaled)) return error;
  milliwatts = scaled;
  return ERROR_SUCCESS;
}

// Charging counts up, discharging down; a battery that is full, not
// charging or in an unknown state has no rate to speak of.
std::int32_t SignedRate(std::uint32_t magnitude, std::string_view state) {
  if (state == "Charging") return static_cast<std::int32_t>(magnitude);
  if (state == "Discharging") return -static_cast<std::int32_t>(magnitude);
  return 0;
}

std::uint32_t PowerStateOf(std::string_view state, const std::optional<std::string>& level) {
  std::uint32_t bits = 0;
  if (state == "Discharging") bits |= BATTERY_DISCHARGING;
  if (state == "Charging") bits |= BATTERY_CHARGING;
  if (level && *level == "Critical") bits |= BATTERY_CRITICAL;
  return bits;
}

}  // namespace platform
