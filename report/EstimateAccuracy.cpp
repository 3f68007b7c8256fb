/*
 * Measures how close the shown estimates came to what the battery then did. The tally takes the
 * moments in order of time, follows one discharge at a time and, when it has run from the high
 * charge to the low one, compares each figure shown on the way with the time that really remained.
 * Only the errors of the latest runs are kept, and Result sums them up.
 */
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
    // One battery that is plugged in, in another state or without its figures disqualifies the
    // whole moment, so the sums, then partial, are not used.
    if (s->mains || s->status != "Discharging" || !s->energyMwh || !s->fullMwh) {
      point.discharging = false;
      continue;
    }
    point.energyMwh += static_cast<double>(*s->energyMwh);
    point.fullMwh += static_cast<double>(*s->fullMwh);
  }
  return point;
}

// The step errors of one discharge, signed, in per cent of the real time:
// each figure scaled from the charge it ran to (its target) to the charge
// the discharge ended at.
std::vector<double> RunErrors(std::int64_t start, std::int64_t end, double endPercent,
                              const std::vector<history::ShownEstimate>& shown) {
  std::vector<double> errors;
  // The binary search needs the shown estimates sorted by time.
  const auto first = std::lower_bound(shown.begin(), shown.end(), start,
                                      [](const history::ShownEstimate& s, std::int64_t t) { return s.time < t; });
  for (auto figure = first; figure != shown.end() && figure->time < end; ++figure) {
    const double span = figure->percent - figure->targetPercent;
    // A figure at or below the final charge, or not above its own target, has no stretch to scale.
    if (figure->percent <= endPercent || span <= 0) continue;
    const double actual = static_cast<double>(end - figure->time);
    // For example, 7200 seconds from 80 % to a target of 5 %, in a discharge that ended at 20 %,
    // scale to 7200 * 60 / 75 = 5760; with 6000 seconds really left the error is -4 %.
    const double predicted = static_cast<double>(figure->seconds) * (figure->percent - endPercent) / span;
    errors.push_back((predicted - actual) / actual * kPercent);
  }
  return errors;
}

std::vector<double> Sizes(const std::vector<double>& errors) {
  std::vector<double> sizes;
  for (const double e : errors) sizes.push_back(std::fabs(e));
  return sizes;
}

}  // namespace

// Unbroken discharges from the high charge or above to the low one or
// below; discharges from before the figures were kept say nothing of them.
void EstimateAccuracyTally::Add(std::int64_t time, const Moment& moment) {
  if (moment.empty()) return;
  const Point p = PointOf(moment);
  const bool broken = !p.discharging || (m_lastTime && time - *m_lastTime > kLongestRunGapSeconds);
  // Noted before any return, so that the gap is measured from the last moment of any kind.
  m_lastTime = time;
  // After a gap a new run opens at this very moment if it is discharging; the time across the gap
  // counts for neither run.
  if (broken || !m_open) {
    m_open.reset();
    if (!p.discharging) return;
    m_open = Run{time, false};
  }
  // The start moves along while the charge is still high, so the run counts from the last moment
  // at or above that level.
  if (p.Percent() >= kRunHighPercent) *m_open = Run{time, true};
  if (m_open->reachedHigh && p.Percent() <= kRunLowPercent) {
    const std::int64_t start = m_open->start;
    std::vector<double> errors = RunErrors(start, time, p.Percent(), m_shown);
    m_open.reset();
    // A discharge during which no usable figure was shown does not take a place among the kept
    // runs.
    if (errors.empty()) return;
    m_runs.emplace_back(start, std::move(errors));
    if (m_runs.size() > kAccuracyRuns) m_runs.pop_front();
  }
}

EstimateAccuracy EstimateAccuracyTally::Result() const {
  EstimateAccuracy accuracy;
  accuracy.runs = static_cast<int>(m_runs.size());
  std::vector<double> errors;
  for (const auto& [start, run] : m_runs) {
    errors.insert(errors.end(), run.begin(), run.end());
    accuracy.discharges.push_back({start, static_cast<int>(run.size()), Median(run)});
  }
  if (errors.empty()) return accuracy;
  const std::vector<double> sizes = Sizes(errors);
  accuracy.steps = static_cast<int>(sizes.size());
  for (const double size : sizes) accuracy.errorSumPercent += size;
  accuracy.medianErrorPercent = Median(sizes);
  accuracy.worstErrorPercent = *std::max_element(sizes.begin(), sizes.end());
  // The signed median shows a lean the sizes hide: errors of -10, 4 and 6 have a median size of 6
  // but a signed median of 4, so the figures ran long.
  accuracy.medianSignedPercent = Median(errors);
  return accuracy;
}

EstimateAccuracy MeasureEstimateAccuracy(const std::vector<history::Sample>& samples,
                                         const std::vector<history::ShownEstimate>& shown) {
  EstimateAccuracyTally tally(shown);
  for (const auto& [time, moment] : MomentsOf(samples)) tally.Add(time, moment);
  return tally.Result();
}

}  // namespace report
