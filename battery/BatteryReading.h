#pragma once
// One reading of the battery: twelve 32-bit fields, copied whole and stored
// byte for byte in the measurement file, so order and widths never change.
// Its power-state bits and unknown markers are the battery class's.

#include "platform/sysfs/BatteryClass.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct BatteryReading {
  std::uint32_t DeviceHandle;  // handle of the last open; closed before the read returned
  std::uint32_t OpenError;     // system error code of a failed open; 0 after a good one
  std::uint32_t BatteryTag;
  std::uint32_t TagError;
  std::uint32_t InformationError;
  std::uint32_t DesignedCapacity;     // mWh
  std::uint32_t FullChargedCapacity;  // mWh
  std::uint32_t StatusError;
  std::uint32_t PowerState;  // BATTERY_POWER_ON_LINE | BATTERY_DISCHARGING | ...
  std::uint32_t Capacity;    // remaining, mWh
  std::uint32_t Voltage;     // mV
  std::int32_t Rate;         // mW, negative while discharging
};

static_assert(std::endian::native == std::endian::little, "the reading is stored as little-endian bytes");
static_assert(sizeof(BatteryReading) == 48);
static_assert(std::is_trivially_copyable_v<BatteryReading> && std::is_standard_layout_v<BatteryReading>);
static_assert(offsetof(BatteryReading, DeviceHandle) == 0);
static_assert(offsetof(BatteryReading, OpenError) == 4);
static_assert(offsetof(BatteryReading, BatteryTag) == 8);
static_assert(offsetof(BatteryReading, TagError) == 12);
static_assert(offsetof(BatteryReading, InformationError) == 16);
static_assert(offsetof(BatteryReading, DesignedCapacity) == 20);
static_assert(offsetof(BatteryReading, FullChargedCapacity) == 24);
static_assert(offsetof(BatteryReading, StatusError) == 28);
static_assert(offsetof(BatteryReading, PowerState) == 32);
static_assert(offsetof(BatteryReading, Capacity) == 36);
static_assert(offsetof(BatteryReading, Voltage) == 40);
static_assert(offsetof(BatteryReading, Rate) == 44);
