#include "report/EstimateAccuracy.h"

#include "report/Median.h"

#include <algorithm>
#include <cmath>

namespace report {
namespace {

constexpr double kPercent = 100.0;

// All batteries together at one moment.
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
std::vector<double> RunErrors(std::int64_t start, std::int64_t end, double endPercent,
                              const std::vector<history::ShownEstimate>& shown) {
  std::vector<double> errors;
  const auto first = std::lower_bound(shown.begin(), shown.end(), start,
                                      [](const history::ShownEstimate& s, std::int64_t t) { return s.time < t; });
  for (auto figure = first; figure != shown.end() && figure->time < end; ++figure) {
    if (figure->percent <= endPercent) continue;
    const double actual = static_cast<double>(end - figure->time);
    const double predicted =
        static_cast<double>(figure->seconds) * (figure->percent - endPercent) / static_cast<double>(figure->percent);
    errors.push_back(std::fabs(predicted - actual) / actual * kPercent);
  }
  return errors;
}

}  // namespace

// Unbroken discharges from the high charge or above to the low one or
// below; discharges from before the figures were kept say nothing of them.
void EstimateAccuracyTally::Add(std::int64_t time, const Moment& moment) {
  if (moment.empty()) return;
  const Point p = PointOf(moment);
  const bool broken = !p.discharging || (m_lastTime && time - *m_lastTime > kLongestRunGapSeconds);
  m_lastTime = time;
  if (broken || !m_open) {
    m_open.reset();
    if (!p.discharging) return;
    m_open = Run{time, false};
  }
  if (p.Percent() >= kRunHighPercent) *m_open = Run{time, true};
  if (m_open->reachedHigh && p.Percent() <= kRunLowPercent) {
    std::vector<double> errors = RunErrors(m_open->start, time, p.Percent(), m_shown);
    m_open.reset();
    if (errors.empty()) return;
    m_runs.push_back(std::move(errors));
    if (m_runs.size() > kAccuracyRuns) m_runs.pop_front();
  }
}

EstimateAccuracy EstimateAccuracyTally::Result() const {
  EstimateAccuracy accuracy;
  accuracy.runs = static_cast<int>(m_runs.size());
  std::vector<double> errors;
  for (const auto& run : m_runs) errors.insert(errors.end(), run.begin(), run.end());
  if (errors.empty()) return accuracy;
  accuracy.steps = static_cast<int>(errors.size());
  for (const double error : errors) accuracy.errorSumPercent += error;
  accuracy.medianErrorPercent = Median(errors);
  accuracy.worstErrorPercent = *std::max_element(errors.begin(), errors.end());
  return accuracy;
}

EstimateAccuracy MeasureEstimateAccuracy(const std::vector<history::Sample>& samples,
                                         const std::vector<history::ShownEstimate>& shown) {
  EstimateAccuracyTally tally(shown);
  for (const auto& [time, moment] : MomentsOf(samples)) tally.Add(time, moment);
  return tally.Result();
}

}  // namespace report
