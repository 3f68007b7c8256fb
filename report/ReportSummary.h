#pragma once
// What the report says first, worked out from its other figures: the
// health of the battery in use against its design with the trend, its
// cycles, what a full battery gives at the user's typical power, the drain
// of the last night's sleep and the charge limit in force.

#include "report/SleepDrain.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace report {

struct BatteryFigures;

// A sleep this long is a night's.
inline constexpr std::int64_t kShortestNightSeconds = 3 * 3600;
// A night further back than this is not last night's.
inline constexpr std::int64_t kLastNightWithinSeconds = 7 * 86400;

struct ReportSummary {
  std::optional<double> healthPercent;  // full energy of design, the battery in use
  std::optional<std::int64_t> cycles;
  std::optional<double> typicalMw;         // the mean discharge power over every profile
  std::optional<double> runtimeFullHours;  // all batteries full, at that power, to empty
  std::optional<SleepSession> lastNight;   // the newest sleep of a night with its drain known
  std::vector<int> limits;                 // the charge limits in force, each once, in per cent
};

ReportSummary SummaryOf(const BatteryFigures& figures);

}  // namespace report
