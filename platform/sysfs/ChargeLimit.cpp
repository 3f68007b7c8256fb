/*
 * Reads one attribute through a directory opened just for this call, and turns each failure, from
 * the open to a value out of range, into nullopt.
 */
#include "platform/sysfs/ChargeLimit.h"

#include "platform/FileDescriptor.h"
#include "platform/sysfs/BatteryClass.h"
#include "platform/sysfs/SupplyAttributes.h"

#include <fcntl.h>

namespace platform {
namespace {

constexpr char kEndThreshold[] = "charge_control_end_threshold";
constexpr std::uint64_t kMaxPercent = 100;

}  // namespace

std::optional<int> ReadChargeEndThreshold(const std::string& supplyPath) {
  const FileDescriptor directory(::open(supplyPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.IsOpen()) return std::nullopt;
  // files keeps only the descriptor number, so directory has to outlive it.
  const SupplyFiles files(directory.Get());
  std::optional<std::uint64_t> value;
  if (ReadUnsigned(files, kEndThreshold, value) != winerror::ERROR_SUCCESS || !value) return std::nullopt;
  // The bounds also make the cast to int lossless.
  if (*value == 0 || *value > kMaxPercent) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace platform
