#pragma once
// When the shown time to empty is kept: each time the charge of all
// batteries together falls through a multiple of 10 %. Kept then, the
// figures of one discharge can be laid beside the time it really took.

#include <optional>

namespace history {

inline constexpr double kEstimateStepPercent = 10.0;

// The multiple of 10 that the charge fell through since last, if any (the
// lowest, should it have fallen through several at once).
std::optional<int> EstimateStepReached(std::optional<double> lastPercent, double percent);

}  // namespace history
