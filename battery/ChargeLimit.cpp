/*
 * Works out one charge limit from two sources and formats it. UPower's devices are gone through
 * first, and a single usable one settles the source; the kernel's thresholds count only when there
 * is none. Thresholds from both pass through PercentOf, so a figure above 100 is treated as
 * absent.
 */
#include "battery/ChargeLimit.h"

#include <cstdint>

namespace {

constexpr std::uint64_t kFullPercent = 100;

// powerSupply leaves out the batteries of peripherals, which do not feed the machine.
bool IsMachineBattery(const platform::UPowerDevice& device) {
  return device.type == platform::kUPowerBattery && device.powerSupply && device.chargeThreshold &&
         device.chargeThreshold->supported;
}

std::optional<int> PercentOf(const std::optional<std::uint64_t>& value) {
  if (!value || *value > kFullPercent) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<int> PercentOf(const std::optional<std::uint32_t>& value) {
  return value ? PercentOf(std::optional<std::uint64_t>(*value)) : std::nullopt;
}

}  // namespace

ChargeLimitNow ChargeLimitOf(const std::vector<platform::UPowerDevice>& devices,
                             const std::vector<platform::BatteryDetails>& batteries) {
  ChargeLimitNow limit;
  for (const platform::UPowerDevice& device : devices) {
    if (!IsMachineBattery(device)) continue;
    const platform::ChargeThreshold& threshold = *device.chargeThreshold;
    // An empty list marks the first match, whose thresholds stand for all. Starting from true lets
    // the line below combine the devices: on, on, off ends as off.
    if (limit.switchable.empty()) {
      limit.source = ChargeLimitSource::UPower;
      limit.on = true;
      limit.start = PercentOf(threshold.start);
      limit.end = PercentOf(threshold.end);
    }
    limit.on = limit.on && threshold.enabled;
    limit.switchable.push_back(device.path);
  }
  if (limit.Switchable()) return limit;
  for (const platform::BatteryDetails& battery : batteries) {
    const std::optional<int> end = PercentOf(battery.endThreshold);
    // A missing or zero end moves on to the next battery; an end of 100 is accepted, but with the
    // limit off.
    if (!end || *end == 0) continue;
    limit.source = ChargeLimitSource::Kernel;
    limit.end = end;
    limit.start = PercentOf(battery.startThreshold);
    limit.on = *end < static_cast<int>(kFullPercent);
    break;
  }
  return limit;
}

QString ChargeLimitFigures(const ChargeLimitNow& limit) {
  if (!limit.end) return {};
  if (!limit.start || *limit.start == 0) return QString::number(*limit.end);
  return QStringLiteral("%1–%2").arg(*limit.start).arg(*limit.end);
}

QString ChargeLimitRangeText(const ChargeLimitNow& limit) {
  const QString figures = ChargeLimitFigures(limit);
  return figures.isEmpty() ? figures : figures + QStringLiteral(" %");
}
