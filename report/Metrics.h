#pragma once
// The battery figures of one machine for Prometheus (node_exporter's
// textfile collector), from the history file: each battery in the machine
// at the newest sample with its energies, health and trend, cycles and
// charge limit (labelled with its serial number, or its model without one,
// and nothing else about the machine or its user); the sleeps' drain; the
// time and energy on battery per power profile; how far the shown times to
// empty were off. The history is read a moment at a time and summed up as
// it goes, with the report's own tallies, so that a year of it costs no
// more memory than a day.

#include "report/BatteryFigures.h"
#include "report/Exposition.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace report {

inline constexpr std::int64_t kSleepMedianSeconds = 7 * 86400;

struct MetricBattery {
  std::string label;  // the battery's id, told apart where two share it
  BatteryRow row;
  HealthTrend trend;
  std::optional<std::int64_t> chargeLimitPercent;  // only where it stops the charge short of full
};

struct MetricFigures {
  std::vector<MetricBattery> batteries;
  std::optional<std::int64_t> lastSample;
  std::optional<double> lastSleepDrainMw;    // of the sleep begun last
  std::optional<double> sleepDrainMedianMw;  // of the sleeps begun in the last week
  std::int64_t sleeps = 0;
  std::vector<ProfileEnergy> profiles;
  EstimateAccuracy accuracy;
};

// The version the figures are written by, as lumivex_info tells it.
const char* ProgramVersion();

struct LoadedMetrics {
  history::ReadOutcome outcome = history::ReadOutcome::Missing;
  std::optional<MetricFigures> figures;  // whenever the file was read
};
// The history file, read as the report reads it (history/HistoryReport.h:
// a file with objects not its own refused, the reader's time and memory
// bounded) and within the same limits: the first batteries, the last
// sleeps and shown estimates, the energy per profile and the estimates'
// accuracy from the minute samples of the last minuteDays. A history
// without samples yet has figures with nothing known.
LoadedMetrics LoadMetricFigures(const std::filesystem::path& history, std::int64_t now,
                                int minuteDays = history::Retention{}.minuteDays,
                                const history::ReadBounds& bounds = {});

std::vector<exposition::Family> MetricFamilies(const MetricFigures& figures);
std::string MetricsText(const MetricFigures& figures);

}  // namespace report
