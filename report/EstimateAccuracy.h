#pragma once
// How far the shown times to empty were off. A discharge on battery that
// runs from 50 % or more down to 20 % or less (all batteries together, with
// no gap in the samples longer than a few minutes) is laid beside the time
// to empty shown at each 10 % step on its way down: that figure, scaled from
// the charge it ran to (the critical level it was shown for, or empty) to
// the charge the discharge ended at, against the time it really took. The
// error is in per cent of the real time; the median and the worst of its
// size and the median of the error itself (positive: the figures ran long,
// promising more time than there was) are over every step of the last 30
// such discharges that have a figure kept, and each of them has its own
// median.

#include "history/HistoryRecords.h"
#include "report/Moments.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace report {

inline constexpr double kRunHighPercent = 50.0;
inline constexpr double kRunLowPercent = 20.0;
inline constexpr std::size_t kAccuracyRuns = 30;
// A longer gap between samples (the gadget stopped, the machine asleep)
// ends a discharge.
inline constexpr std::int64_t kLongestRunGapSeconds = 300;

// One discharge's figures against the time it took.
struct DischargeAccuracy {
  std::int64_t start = 0;
  int steps = 0;
  double medianSignedPercent = 0;
};

struct EstimateAccuracy {
  int runs = 0;
  std::optional<double> medianErrorPercent;
  std::optional<double> worstErrorPercent;
  int steps = 0;                              // the errors those are of
  double errorSumPercent = 0;                 // of their sizes
  std::optional<double> medianSignedPercent;  // positive: ran long
  std::vector<DischargeAccuracy> discharges;  // the runs, oldest first
};

// The discharges of moments given one at a time, in the order of time, for
// a reader that does not hold the history (the report's and the metrics'):
// it keeps the discharge under way and the step errors of the last
// kAccuracyRuns done, whatever the file holds. shown, by time, is read
// before the moments and stays the caller's.
class EstimateAccuracyTally {
 public:
  explicit EstimateAccuracyTally(const std::vector<history::ShownEstimate>& shown) : m_shown(shown) {}
  void Add(std::int64_t time, const Moment& moment);
  EstimateAccuracy Result() const;

 private:
  struct Run {
    std::int64_t start = 0;
    bool reachedHigh = false;
  };
  const std::vector<history::ShownEstimate>& m_shown;
  std::optional<std::int64_t> m_lastTime;
  std::optional<Run> m_open;
  // Each discharge's start and signed step errors, the last kAccuracyRuns.
  std::deque<std::pair<std::int64_t, std::vector<double>>> m_runs;
};

// samples by battery, then time; shown by time.
EstimateAccuracy MeasureEstimateAccuracy(const std::vector<history::Sample>& samples,
                                         const std::vector<history::ShownEstimate>& shown);

}  // namespace report
