#pragma once
// What the report's charts take from the figures: ticks at whole hours of
// the user's time zone and its name, the rate smoothed over a few minutes,
// and the moments the mains came and went.

#include "report/BatteryFigures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace report {

inline constexpr std::int64_t kRateSmoothingSeconds = 300;
// A longer gap between two points (the gadget stopped, the machine asleep)
// breaks a line.
inline constexpr std::int64_t kLongestLineGapSeconds = 600;

struct TimeTick {
  std::int64_t time = 0;
  std::string label;  // the date at midnight, else the hour
  bool midnight = false;
};

// Ticks at the local whole hours from..to whose hour is a multiple of
// everyHours, labelled "%m/%d" at midnight and "%H:%M" otherwise.
std::vector<TimeTick> LocalHourTicks(std::int64_t from, std::int64_t to, int everyHours);
// The zone of local time at that second: "JST, UTC+09:00", or the offset
// alone for a zone without a name.
std::string TimeZoneName(std::int64_t at);

using ChartLine = std::vector<std::pair<std::int64_t, double>>;
// The rate (W, signed) at each point as the mean of the points of the
// trailing window (a sample a minute); a line for each stretch without a
// gap.
std::vector<ChartLine> SmoothedRate(const std::vector<ChargePoint>& points,
                                    std::int64_t window = kRateSmoothingSeconds);

struct MainsChange {
  std::int64_t time = 0;
  bool plugged = false;
};
std::vector<MainsChange> MainsChanges(const std::vector<ChargePoint>& points);

}  // namespace report
