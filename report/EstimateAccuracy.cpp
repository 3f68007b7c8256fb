#include "report/EstimateAccuracy.h"

#include "report/Median.h"

#include <algorithm>
#include <cmath>

namespace report {
namespace {

constexpr double kPercent = 100.0;

struct Point {
  bool discharging = true;
  double energyMwh = 0;
  double fullMwh = 0;
  double Percent() const { return fullMwh > 0 ? energyMwh / fullMwh * kPercent : 0.0; }
};

Point PointOf(const Moment& moment) {
  Point point;
  for (const history::Sample* s : moment) {
    if (s->mains || s->status != "Discharging" || !s->energyMwh || !s->fullMwh) {
      point.discharging = false;
      continue;
    }
    point.energyMwh += static_cast<double>(*s->energyMwh);
    point.fullMwh += static_cast<double>(*s->fullMwh);
  }
  return point;
}

// The step errors of one discharge, in per cent of the real time.
std::vector<double> RunErrors(const EstimateAccuracyTally::Run& run, const std::vector<history::ShownEstimate>& shown) {
  std::vector<double> errors;
  for (const history::ShownEstimate& figure : shown) {
    if (figure.time < run.start || figure.time >= run.end || figure.percent <= run.endPercent) continue;
    const double actual = static_cast<double>(run.end - figure.time);
    const double predicted =
        static_cast<double>(figure.seconds) * (figure.percent - run.endPercent) / static_cast<double>(figure.percent);
    errors.push_back(std::fabs(predicted - actual) / actual * kPercent);
  }
  return errors;
}

}  // namespace

// Unbroken discharges from the high charge or above to the low one or below.
void EstimateAccuracyTally::Add(const Moment& moment) {
  if (moment.empty()) return;
  const std::int64_t time = moment.front()->time;
  const Point p = PointOf(moment);
  const bool broken = !p.discharging || (m_previousTime && time - *m_previousTime > kLongestRunGapSeconds);
  m_previousTime = time;
  if (broken || !m_open) {
    m_open.reset();
    m_reachedHigh = false;
    if (!p.discharging) return;
    m_open = Run{time, 0, 0};
  }
  if (p.Percent() >= kRunHighPercent) {
    m_reachedHigh = true;
    m_open->start = time;
  }
  if (m_reachedHigh && p.Percent() <= kRunLowPercent) {
    m_runs.push_back(Run{m_open->start, time, p.Percent()});
    m_open.reset();
    m_reachedHigh = false;
  }
}

EstimateAccuracy EstimateAccuracyTally::Result(const std::vector<history::ShownEstimate>& shown) const {
  // Discharges from before the figures were kept say nothing of them.
  std::vector<std::vector<double>> runs;
  for (const Run& run : m_runs) {
    std::vector<double> errors = RunErrors(run, shown);
    if (!errors.empty()) runs.push_back(std::move(errors));
  }
  if (runs.size() > kAccuracyRuns) runs.erase(runs.begin(), runs.end() - kAccuracyRuns);
  EstimateAccuracy accuracy;
  accuracy.runs = static_cast<int>(runs.size());
  std::vector<double> errors;
  for (const auto& run : runs) errors.insert(errors.end(), run.begin(), run.end());
  if (errors.empty()) return accuracy;
  accuracy.steps = static_cast<int>(errors.size());
  for (const double error : errors) accuracy.errorSumPercent += error;
  accuracy.medianErrorPercent = Median(errors);
  accuracy.worstErrorPercent = *std::max_element(errors.begin(), errors.end());
  return accuracy;
}

EstimateAccuracy MeasureEstimateAccuracy(const std::vector<history::Sample>& samples,
                                         const std::vector<history::ShownEstimate>& shown) {
  EstimateAccuracyTally tally;
  for (const auto& entry : MomentsOf(samples)) tally.Add(entry.second);
  return tally.Result(shown);
}

}  // namespace report
