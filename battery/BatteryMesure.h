#pragma once
// The battery consumption measurement record: a reading at the start, the
// latest sample, and the figures and list cells derived from the two.

#include "battery/BatteryReading.h"
#include "battery/Percent.h"

#include <QString>

#include <cstdint>
#include <string>

enum MesureState : std::int32_t {
  Idle = 0,
  Measuring = 1,
  Stopped = 2,
};

// printf of the format in the "C" numeric locale, whatever the process's
// locale is.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One printf conversion of a figure; "-" for a figure without a value (a
// zero divisor made it NaN or infinite).
QString FormatFigure(const char* format, double value);

struct BatteryMesure {
  std::int32_t State = Idle;
  std::int64_t StartTime = 0;
  BatteryReading StartReading{};
  std::int64_t LastTime = 0;
  BatteryReading LastReading{};

  // Seconds from the start to the latest sample; negative after the clock
  // was set back.
  std::int64_t Elapsed() const { return LastTime - StartTime; }
  // Whole hours, and the minutes beyond them, truncated toward zero.
  std::int64_t ElapsedHours() const { return Elapsed() / 3600; }
  std::int64_t ElapsedMinutes() const { return Elapsed() / 60 - ElapsedHours() * 60; }
  // mWh, last minus start, as a signed 32-bit difference.
  std::int32_t TotalChange() const;
  // Percentage points, each reading with its own full-charge capacity; NaN
  // when either full-charge capacity is 0.
  double TotalChangePercent() const;
  // Per hour of elapsed time; 0 when no time has elapsed (the per cent
  // without a value stays so).
  double ChangePerHour() const;
  double PercentPerHour() const;

  // The list cells: "-" while Idle.
  QString FormatStartTime() const;
  QString FormatElapsed() const;
  QString FormatStartCapacity() const;
  QString FormatStartPercent() const;
  QString FormatTotalChange() const;
  QString FormatTotalChangePercent() const;
  // Also "-" until a minute has elapsed.
  QString FormatChangePerHour() const;
  QString FormatPercentPerHour() const;

  // The latest sample is the reading, now.
  void Sample(const BatteryReading& reading);
  // A new measurement from the reading, now, kept in the record file of
  // directory; the latest sample is left for the next tick.
  void Restart(const BatteryReading& reading, const std::string& directory);
};
