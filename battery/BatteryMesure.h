#pragma once
// The battery consumption measurement record.

#include "battery/BatteryReading.h"

#include <cstdint>

enum MesureState : std::int32_t {
  Idle = 0,
  Measuring = 1,
  Stopped = 2,
};

struct BatteryMesure {
  std::int32_t State = Idle;
  std::int64_t StartTime = 0;
  BatteryReading StartReading{};
  std::int64_t LastTime = 0;
  BatteryReading LastReading{};
};
