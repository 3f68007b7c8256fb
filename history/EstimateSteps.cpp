/*
 * Compares two charges by their whole steps of ten.
 */
#include "history/EstimateSteps.h"

#include "battery/Percent.h"

namespace history {

std::optional<int> EstimateStepReached(std::optional<double> lastPercent, double percent) {
  if (!lastPercent) return std::nullopt;
  const int before = TruncatedPercent(*lastPercent) / kEstimateStepPercent;
  const int now = TruncatedPercent(percent) / kEstimateStepPercent;
  if (now >= before) return std::nullopt;
  // From 52 to 29 per cent the steps are 5 and 2, giving 30.
  return (now + 1) * kEstimateStepPercent;
}

}  // namespace history
