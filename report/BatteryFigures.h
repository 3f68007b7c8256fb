#pragma once
// Everything the battery report shows, worked out from the history: the
// batteries, the estimate now, the last three days of charge and rate, the
// health of the battery in use with its trend, the energy per power profile
// and how good the estimates were. The HTML page and the JSON text are two
// ways of writing the same figures. Unknown values stay unknown.

#include "battery/ChargeLimit.h"
#include "history/HistoryReport.h"
#include "report/AppFigures.h"
#include "report/EstimateAccuracy.h"
#include "report/Health.h"
#include "report/ProfileEnergy.h"
#include "report/SleepDrain.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace report {

inline constexpr std::int64_t kChartSeconds = 3 * 86400;
// A chart point this soon after the one before adds nothing at the
// chart's width.
inline constexpr std::int64_t kChartStepSeconds = 10;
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
  // In force when the report was made (not from the history): UPower's and
  // the kernel's word as the gadget has it, or the kernel's alone.
  ChargeLimitNow chargeLimit;
  AppFigures applications;
};

// What a report reads of a file, whatever the file holds, so that its
// memory stays bounded: the first batteries, the days of the battery in
// use, the last sleeps and shown estimates, and the samples of the windows
// it shows, each moment worked into the figures as it is read.
inline constexpr std::size_t kMostBatteries = 64;
inline constexpr std::size_t kMostHealthDays = 20 * 366;
inline constexpr std::size_t kMostSleeps = 4096;
inline constexpr std::size_t kMostSleepEnergies = 4 * kMostSleeps;
inline constexpr std::size_t kMostShown = 16384;

// The serial number, or the model for a battery without one.
std::string BatteryId(const history::BatteryIdentity& battery);
// A battery as its latest sample (null for none) tells it.
BatteryRow BatteryRowOf(const history::BatteryIdentity& battery, const history::Sample* latest);

// The batteries of a history as the report and the metrics read them: the
// first kMostBatteries, each with its newest sample before a time.
struct StoredBatteries {
  std::vector<history::StoredBattery> stored;
  std::vector<std::optional<history::Sample>> latest;  // each battery's, in the same order
};
// The places of the batteries whose newest sample is the newest of all:
// those in the machine now.
std::vector<std::size_t> NewestMoment(const std::vector<std::optional<history::Sample>>& latest);
// The file opened by the reader within the bounds, and its batteries read
// with their newest samples before `before`: Read, or why not.
history::ReadOutcome OpenHistory(history::HistoryReader& reader, const std::filesystem::path& path,
                                 const history::ReadBounds& bounds, std::int64_t before, StoredBatteries& batteries);
// Where the figures that only one-minute samples make (the energy per
// profile, the estimates' accuracy) begin: minuteDays (the minute samples'
// retention) before now.
std::int64_t MinuteSamplesFrom(std::int64_t now, int minuteDays);
// Where they end: a day after now, so that samples a clock a little ahead
// of this one wrote still count.
std::int64_t HistoryReadEnd(std::int64_t now);
// Where what the estimate learns from the history begins: the gadget's
// days of learning before the latest sample.
std::int64_t LearnFrom(std::int64_t last);

// Nothing when the history holds no sample yet. The time to empty runs to
// the user's critical level.
std::optional<BatteryFigures> FiguresOf(const history::HistoryReport& history, std::int64_t now,
                                        int criticalPercent = kDefaultCriticalPercent);

struct LoadedFigures {
  history::ReadOutcome outcome = history::ReadOutcome::Missing;
  std::optional<BatteryFigures> figures;  // nothing without a sample
};
// The history file, read-only. The energy per profile and the estimates'
// accuracy, which only one-minute samples make, look back minuteDays (the
// minute samples' retention); the rest as FiguresOf.
LoadedFigures LoadFigures(const std::filesystem::path& path, std::int64_t now,
                          int minuteDays = history::Retention{}.minuteDays, const history::ReadBounds& bounds = {},
                          int criticalPercent = kDefaultCriticalPercent);

}  // namespace report
