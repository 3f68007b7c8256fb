/*
 * Reads batteries through the BatteryClass service. Enumerate stores the interface paths, and both
 * ways of reading open the first of them, so it has to run before a Read; with no path stored,
 * Read returns false. One reading opens the battery, asks for its tag, its information and its
 * status in that order, and closes it again. The charge in the battery's own units is kept in
 * Charge, apart from the reading.
 */
#include "battery/BatteryDevice.h"

#include "platform/sysfs/BatteryClass.h"

namespace {

using platform::BatteryClass;
using platform::BatteryHandle;

// The three queries of one read on an open handle, and the charge in the
// battery's own units beside them.
bool QueryBattery(BatteryClass& batteries, BatteryHandle handle, BatteryReading& reading,
                  std::optional<platform::ChargeUnits>& charge) {
  // The later queries need this tag. The first error ends the read and is stored in its own field,
  // while fields filled before it keep their values: after a status error the capacities are
  // there, but PowerState and Rate have not been written.
  std::uint32_t tag = 0;
  if (const std::uint32_t error = batteries.QueryTag(handle, tag)) {
    reading.TagError = error;
    return false;
  }
  reading.BatteryTag = tag;

  platform::BATTERY_INFORMATION information{};
  if (const std::uint32_t error = batteries.QueryInformation(handle, tag, information)) {
    reading.InformationError = error;
    return false;
  }
  reading.DesignedCapacity = information.DesignedCapacity;
  reading.FullChargedCapacity = information.FullChargedCapacity;

  platform::BATTERY_STATUS status{};
  if (const std::uint32_t error = batteries.QueryStatus(handle, tag, status)) {
    reading.StatusError = error;
    return false;
  }
  reading.PowerState = status.PowerState;
  reading.Capacity = status.Capacity;
  reading.Voltage = status.Voltage;
  reading.Rate = status.Rate;
  platform::ChargeUnits units;
  // Optional: a failure here leaves charge empty and the reading still counts as complete.
  if (batteries.QueryCharge(handle, tag, units) == platform::winerror::ERROR_SUCCESS) charge = units;
  return true;
}

bool ReadFirst(BatteryClass& batteries, const std::string& path, BatteryReading& reading,
               std::optional<platform::ChargeUnits>& charge) {
  // Emptied first, so a failed open cannot leave the charge of an earlier read.
  charge.reset();
  std::uint32_t openError = 0;
  const BatteryHandle handle = batteries.Open(path, openError);
  reading.DeviceHandle = handle;
  if (handle == INVALID_HANDLE_VALUE32) {
    reading.OpenError = openError;
    return false;
  }
  reading.OpenError = 0;
  const bool complete = QueryBattery(batteries, handle, reading, charge);
  // QueryBattery returns early on errors without closing, so this one call serves all its
  // outcomes. The handle stored in the reading is closed from here on.
  batteries.Close(handle);
  return complete;
}

}  // namespace

// EnumClass points at a member of this same object and is valid only as long as the object lives.
BatteryDevice::BatteryDevice(void* owner)
    : InterfaceClass(GUID_DEVCLASS_BATTERY), EnumClass(&InterfaceClass), Owner(owner) {}

int BatteryDevice::Enumerate() {
  DevicePaths = platform::Service<BatteryClass>::Get().EnumerateInterfaces();
  return static_cast<int>(DevicePaths.size());
}

// Leaves DevicePaths alone, so it does not change which battery Read opens.
std::vector<std::string> BatteryDevice::FindAll() const {
  return platform::Service<BatteryClass>::Get().EnumerateInterfaces();
}

std::vector<platform::BatteryDetails> BatteryDevice::ReadDetails(const std::vector<std::string>& interfaces) const {
  return platform::Service<BatteryClass>::Get().ReadDetails(interfaces);
}

bool BatteryDevice::Read(BatteryReading& reading) {
  Charge.reset();
  if (DevicePaths.empty()) return false;
  BatteryClass& batteries = platform::Service<BatteryClass>::Get();
  const platform::BatteryReadScope scope(batteries);
  return ReadFirst(batteries, DevicePaths.front(), reading, Charge);
}

bool BatteryDevice::Read(BatteryReading& reading, const std::vector<std::string>& interfaces,
                         std::vector<platform::BatteryDetails>& details) {
  bool detailsRead = false;
  return Read(
      reading, interfaces, [](const BatteryReading&) { return true; }, details, detailsRead);
}

bool BatteryDevice::Read(BatteryReading& reading, const std::vector<std::string>& interfaces,
                         const std::function<bool(const BatteryReading&)>& wanted,
                         std::vector<platform::BatteryDetails>& details, bool& detailsRead) {
  BatteryClass& batteries = platform::Service<BatteryClass>::Get();
  const platform::BatteryReadScope scope(batteries);
  Charge.reset();
  const bool complete = !DevicePaths.empty() && ReadFirst(batteries, DevicePaths.front(), reading, Charge);
  // Asked even when the read failed or there is no battery, so wanted has to cope with a partly
  // filled reading. If it declines, details keeps its old content; the return value speaks for the
  // first battery alone.
  detailsRead = wanted(reading);
  if (detailsRead) details = batteries.ReadDetails(interfaces);
  return complete;
}
