/*
 * Turns one battery's sysfs attributes into a BatteryDetails in micro-units. DetailsOf rules out
 * an absent battery, then copies the identity texts, fills energies and power through two helpers
 * that fall back from direct values to products with a voltage, and ends with cycle count and
 * charge thresholds. Read errors never reach the caller: the small readers at the top turn them
 * into an empty optional or an empty string, so one bad attribute costs only the values that
 * depend on it.
 */
#include "platform/sysfs/BatteryDetails.h"

#include "platform/Utf8.h"
#include "platform/sysfs/SupplyAttributes.h"

#include <initializer_list>

namespace platform {
namespace {

// A failed read and an attribute without a value both come out as nullopt, so callers cannot tell
// them apart.
std::optional<std::uint64_t> Number(const SupplyFiles& files, const char* name) {
  std::optional<std::uint64_t> value;
  if (ReadUnsigned(files, name, value) != 0) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> Magnitude(const SupplyFiles& files, const char* name) {
  std::optional<std::uint64_t> value;
  if (ReadMagnitude(files, name, value) != 0) return std::nullopt;
  return value;
}

// A driver passes on whatever bytes the battery holds.
std::string Text(const SupplyFiles& files, const char* name) {
  std::optional<std::string> text;
  if (ReadText(files, name, text) != 0 || !text) return {};
  return ValidUtf8(*text);
}

// The first of the attributes with a value other than 0 (drivers without a
// design voltage sometimes print 0).
std::optional<std::uint64_t> FirstNonZero(const SupplyFiles& files, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::optional<std::uint64_t> value = Number(files, name);
    if (value && *value != 0) return value;
  }
  return std::nullopt;
}

// µAh at µV to µWh; nothing when either is missing or the product overflows.
std::optional<std::uint64_t> ChargeToEnergy(const std::optional<std::uint64_t>& microampHours,
                                            const std::optional<std::uint64_t>& microvolts) {
  std::uint64_t product = 0;
  if (!microampHours || !microvolts || __builtin_mul_overflow(*microampHours, *microvolts, &product))
    return std::nullopt;
  // Truncates: 4,000,000 µAh at 11,400,000 µV gives 45,600,000 µWh.
  return product / 1000000;
}

void ReadEnergies(const SupplyFiles& files, BatteryDetails& details) {
  details.energyNowUwh = Number(files, "energy_now");
  details.energyFullUwh = Number(files, "energy_full");
  details.energyDesignUwh = Number(files, "energy_full_design");
  // Either energy value settles the basis, so energy and charge readings are never mixed; the
  // other one then stays empty.
  if (details.energyNowUwh || details.energyFullUwh) return;
  const std::optional<std::uint64_t> chargeNow = Number(files, "charge_now");
  const std::optional<std::uint64_t> chargeFull = Number(files, "charge_full");
  if (!chargeNow && !chargeFull) return;
  // One voltage serves all three conversions, which keeps the ratio of now to full independent of
  // it apart from rounding. Without a voltage the energies stay empty.
  const std::optional<std::uint64_t> design =
      FirstNonZero(files, {"voltage_min_design", "voltage_max_design", "voltage_now"});
  details.fromCharge = true;
  details.energyNowUwh = ChargeToEnergy(chargeNow, design);
  details.energyFullUwh = ChargeToEnergy(chargeFull, design);
  details.energyDesignUwh = ChargeToEnergy(Number(files, "charge_full_design"), design);
}

void ReadPower(const SupplyFiles& files, BatteryDetails& details) {
  details.powerUw = Magnitude(files, "power_now");
  // A reading of 0 counts as an answer here; only a missing or failed power_now leads to the
  // current.
  if (details.powerUw) return;
  const std::optional<std::uint64_t> current = Magnitude(files, "current_now");
  // Power is momentary, so the present voltage comes before the design one, the reverse of the
  // order for energies.
  const std::optional<std::uint64_t> volts = FirstNonZero(files, {"voltage_now", "voltage_min_design"});
  details.powerUw = ChargeToEnergy(current, volts);  // µA at µV: the same scaling to µW
}

// The supply's directory name: what follows the path's last slash.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<BatteryDetails> DetailsOf(const SupplyFiles& files, const std::string& path) {
  const std::optional<std::uint64_t> present = Number(files, "present");
  // Only an explicit 0 means absent; a supply whose present attribute is missing or unreadable is
  // still reported.
  if (present && *present == 0) return std::nullopt;
  BatteryDetails details;
  details.name = NameOf(path);
  details.manufacturer = Text(files, "manufacturer");
  details.model = Text(files, "model_name");
  details.serial = Text(files, "serial_number");
  details.status = Text(files, "status");
  ReadEnergies(files, details);
  ReadPower(files, details);
  details.cycleCount = Number(files, "cycle_count");
  details.endThreshold = Number(files, "charge_control_end_threshold");
  details.startThreshold = Number(files, "charge_control_start_threshold");
  return details;
}

}  // namespace platform
