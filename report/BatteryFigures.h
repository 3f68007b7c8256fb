#pragma once
// Everything the battery report shows, worked out from the history: the
// batteries, the estimate now, the last three days of charge and rate, the
// health of the battery in use with its trend, the energy per power profile
// and how good the estimates were. The HTML page and the JSON text are two
// ways of writing the same figures. Unknown values stay unknown.

#include "history/HistoryReport.h"
#include "report/EstimateAccuracy.h"
#include "report/Health.h"
#include "report/ProfileEnergy.h"
#include "report/SleepDrain.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace report {

inline constexpr std::int64_t kChartSeconds = 3 * 86400;
// Samples older than this cannot tell the state now (no gadget is running).
inline constexpr std::int64_t kFreshestSampleSeconds = 300;
// The estimate now is replayed from the samples of this last stretch.
inline constexpr std::int64_t kReplaySeconds = 900;

struct BatteryRow {
  std::string id;  // the serial number, or the model for a battery without one
  std::string model;
  std::optional<std::int64_t> designMwh;
  std::optional<std::int64_t> fullMwh;
  std::optional<double> wearPercent;
  std::optional<std::int64_t> cycles;
  std::optional<int> limitPercent;  // charge_control_end_threshold of its latest sample
};

struct EstimateNow {
  std::string state = "unknown";  // discharging, charging, paused, estimating, full, unknown
  std::optional<std::int64_t> timeToEmptySeconds;
  std::optional<std::int64_t> timeToFullSeconds;
  std::optional<double> rateMw;  // signed: positive while charging
  // All batteries together at the latest sample.
  std::optional<double> percent;
  std::optional<std::int64_t> energyMwh;
  int targetPercent = 0;  // the time to empty runs to this charge
};

// All batteries together at one sample time, for the chart.
struct ChargePoint {
  std::int64_t time = 0;
  std::optional<double> percent;
  std::optional<double> rateW;  // signed
  std::string status;           // of the first battery
  bool mains = false;
};

struct HealthWeek {
  std::int64_t firstDay = 0;
  double percentOfDesign = 0;
};

// The critical level the time to empty runs to when the user set none.
inline constexpr int kDefaultCriticalPercent = 5;

struct BatteryFigures {
  std::int64_t generated = 0;
  int criticalPercent = kDefaultCriticalPercent;
  std::vector<BatteryRow> batteries;
  EstimateNow estimate;
  std::vector<SleepSession> sleeps;  // by start
  std::vector<ChargePoint> recent;
  std::vector<HealthDay> health;  // the battery in use
  std::vector<HealthWeek> healthWeeks;
  HealthTrend trend;
  std::vector<ProfileEnergy> profiles;
  EstimateAccuracy accuracy;
};

// Nothing when the history holds no sample yet. The time to empty runs to
// the user's critical level.
std::optional<BatteryFigures> FiguresOf(const history::HistoryReport& history, std::int64_t now,
                                        int criticalPercent = kDefaultCriticalPercent);
// The whole history file, read-only; nothing when it is missing, cannot be
// read or holds no sample.
std::optional<BatteryFigures> LoadFigures(const std::filesystem::path& path, std::int64_t now,
                                          int criticalPercent = kDefaultCriticalPercent);

}  // namespace report
