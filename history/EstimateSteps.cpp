/*
 * Finds downward crossings by comparing which ten-per-cent band each charge lies in.
 */
#include "history/EstimateSteps.h"

#include <cmath>

namespace history {

std::optional<int> EstimateStepReached(std::optional<double> lastPercent, double percent) {
  if (!lastPercent) return std::nullopt;
  const double before = std::floor(*lastPercent / kEstimateStepPercent);
  const double now = std::floor(percent / kEstimateStepPercent);
  if (now >= before) return std::nullopt;
  // From 52 to 38 the bands are 5 and 3, giving 40.
  return static_cast<int>((now + 1) * kEstimateStepPercent);
}

}  // namespace history
