#pragma once
// One reading of the battery: twelve 32-bit fields, copied whole and stored
// byte for byte in the measurement file, so order and widths never change.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Power-state bits of BatteryReading::PowerState.
inline constexpr std::uint32_t BATTERY_POWER_ON_LINE = 0x00000001;
inline constexpr std::uint32_t BATTERY_DISCHARGING = 0x00000002;
inline constexpr std::uint32_t BATTERY_CHARGING = 0x00000004;
inline constexpr std::uint32_t BATTERY_CRITICAL = 0x00000008;

// Markers for a value the battery cannot report.
inline constexpr std::uint32_t BATTERY_UNKNOWN_CAPACITY = 0xFFFFFFFF;
inline constexpr std::uint32_t BATTERY_UNKNOWN_VOLTAGE = 0xFFFFFFFF;
inline constexpr std::int32_t BATTERY_UNKNOWN_RATE = INT32_MIN;  // 0x80000000

// DeviceHandle after a failed open.
inline constexpr std::uint32_t INVALID_HANDLE_VALUE32 = 0xFFFFFFFF;

struct BatteryReading {
  std::uint32_t DeviceHandle;         // handle of the last open; closed before the read returned
  std::uint32_t OpenError;            // system error code of a failed open; 0 after a good one
  std::uint32_t BatteryTag;
  std::uint32_t TagError;
  std::uint32_t InformationError;
  std::uint32_t DesignedCapacity;     // mWh
  std::uint32_t FullChargedCapacity;  // mWh
  std::uint32_t StatusError;
  std::uint32_t PowerState;           // BATTERY_POWER_ON_LINE | BATTERY_DISCHARGING | ...
  std::uint32_t Capacity;             // remaining, mWh
  std::uint32_t Voltage;              // mV
  std::int32_t Rate;                  // mW, negative while discharging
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
