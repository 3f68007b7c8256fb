#pragma once
// When the shown time to empty is kept: each time the charge of all
// batteries together falls through a multiple of 10 %. Kept then, the
// figures of one discharge can be laid beside the time it really took.

#include <optional>

namespace history {

inline constexpr int kEstimateStepPercent = 10;

// The multiple of 10 that the charge fell through since last, if any (the
// lowest, should it have fallen through several at once). The charge falls
// through one when its whole per cent does, as the exact figure's.
std::optional<int> EstimateStepReached(std::optional<double> lastPercent, double percent);

}  // namespace history
