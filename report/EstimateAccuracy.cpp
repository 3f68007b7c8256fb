#include "report/EstimateAccuracy.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace report {
namespace {

constexpr double kPercent = 100.0;

struct Point {
  std::int64_t time = 0;
  bool discharging = true;
  double energyMwh = 0;
  double fullMwh = 0;
  double Percent() const { return fullMwh > 0 ? energyMwh / fullMwh * kPercent : 0.0; }
};

std::vector<Point> Points(const std::vector<history::Sample>& samples) {
  std::map<std::int64_t, Point> byTime;
  for (const history::Sample& s : samples) {
    Point& point = byTime[s.time];
    point.time = s.time;
    if (s.mains || s.status != "Discharging" || !s.energyMwh || !s.fullMwh) {
      point.discharging = false;
      continue;
    }
    point.energyMwh += static_cast<double>(*s.energyMwh);
    point.fullMwh += static_cast<double>(*s.fullMwh);
  }
  std::vector<Point> points;
  points.reserve(byTime.size());
  for (const auto& entry : byTime) points.push_back(entry.second);
  return points;
}

struct Run {
  std::int64_t start = 0;
  std::int64_t end = 0;  // first reached the low charge
  double endPercent = 0;
};

// Unbroken discharges from the high charge or above to the low one or below.
std::vector<Run> Runs(const std::vector<Point>& points) {
  std::vector<Run> runs;
  std::optional<Run> open;
  bool reachedHigh = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const bool broken = !p.discharging || (i > 0 && p.time - points[i - 1].time > kLongestRunGapSeconds);
    if (broken || !open) {
      open.reset();
      reachedHigh = false;
      if (!p.discharging) continue;
      open = Run{p.time, 0, 0};
    }
    if (p.Percent() >= kRunHighPercent) {
      reachedHigh = true;
      open->start = p.time;
    }
    if (reachedHigh && p.Percent() <= kRunLowPercent) {
      runs.push_back(Run{open->start, p.time, p.Percent()});
      open.reset();
      reachedHigh = false;
    }
  }
  return runs;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The step errors of one discharge, signed, in per cent of the real time.
std::vector<double> RunErrors(const Run& run, const std::vector<history::ShownEstimate>& shown) {
  std::vector<double> errors;
  for (const history::ShownEstimate& figure : shown) {
    const double span = figure.percent - figure.targetPercent;
    if (figure.time < run.start || figure.time >= run.end || figure.percent <= run.endPercent || span <= 0) continue;
    const double actual = static_cast<double>(run.end - figure.time);
    const double predicted = static_cast<double>(figure.seconds) * (figure.percent - run.endPercent) / span;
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

EstimateAccuracy MeasureEstimateAccuracy(const std::vector<history::Sample>& samples,
                                         const std::vector<history::ShownEstimate>& shown) {
  // Discharges from before the figures were kept say nothing of them.
  std::vector<std::pair<std::int64_t, std::vector<double>>> runs;
  for (const Run& run : Runs(Points(samples))) {
    std::vector<double> errors = RunErrors(run, shown);
    if (!errors.empty()) runs.emplace_back(run.start, std::move(errors));
  }
  if (runs.size() > kAccuracyRuns) runs.erase(runs.begin(), runs.end() - kAccuracyRuns);
  EstimateAccuracy accuracy;
  accuracy.runs = static_cast<int>(runs.size());
  std::vector<double> errors;
  for (const auto& [start, run] : runs) {
    errors.insert(errors.end(), run.begin(), run.end());
    accuracy.discharges.push_back({start, static_cast<int>(run.size()), Median(run)});
  }
  if (errors.empty()) return accuracy;
  const std::vector<double> sizes = Sizes(errors);
  accuracy.medianErrorPercent = Median(sizes);
  accuracy.worstErrorPercent = *std::max_element(sizes.begin(), sizes.end());
  accuracy.medianSignedPercent = Median(errors);
  return accuracy;
}

}  // namespace report
