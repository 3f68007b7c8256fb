#pragma once
// The machine's battery as the monitor window sees it: the list of battery
// interface paths, found once, and a read of the first one into a
// BatteryReading.

#include "battery/BatteryReading.h"
#include "platform/Guid.h"
#include "platform/sysfs/BatteryClass.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

static_assert(sizeof(GUID) == 16);

// {72631E54-78A4-11D0-BCF7-00AA00B7B32A}
inline constexpr GUID GUID_DEVCLASS_BATTERY = {
    0x72631E54, 0x78A4, 0x11D0, {0xBC, 0xF7, 0x00, 0xAA, 0x00, 0xB7, 0xB3, 0x2A}};

class BatteryDevice {
 public:
  explicit BatteryDevice(void* owner);
  // EnumClass points into the object itself.
  BatteryDevice(const BatteryDevice&) = delete;
  BatteryDevice& operator=(const BatteryDevice&) = delete;

  GUID InterfaceClass;
  const GUID* EnumClass;
  void* Owner;
  std::vector<std::string> DevicePaths;
  // The first battery's charge in its own units, of the last read; nothing
  // when that read could not tell them.
  std::optional<platform::ChargeUnits> Charge;

  // Fills DevicePaths with the batteries present now; returns how many.
  int Enumerate();
  // Reads the first battery into reading: open, tag, information, status,
  // close. The first step that fails records its error in its own field
  // and ends the read, leaving the values of the later steps as they were.
  // True when all three queries succeeded.
  bool Read(BatteryReading& reading);
  // As Read, and within the same reading the details of every battery at
  // `interfaces` (each supply is read once for both).
  bool Read(BatteryReading& reading, const std::vector<std::string>& interfaces,
            std::vector<platform::BatteryDetails>& details);
  // The same, the details only when `wanted` says so of the reading just
  // made (they are left as they were otherwise); detailsRead tells which.
  bool Read(BatteryReading& reading, const std::vector<std::string>& interfaces,
            const std::function<bool(const BatteryReading&)>& wanted, std::vector<platform::BatteryDetails>& details,
            bool& detailsRead);
  // The details of every battery at `interfaces`, read anew.
  std::vector<platform::BatteryDetails> ReadDetails(const std::vector<std::string>& interfaces) const;
  // The batteries present now, without changing DevicePaths: the first one
  // stays the one the readings are of.
  std::vector<std::string> FindAll() const;
};
