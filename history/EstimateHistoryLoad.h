#pragma once
// What the estimate learns from the history file: the one-minute samples
// of the last days, read on a connection already open (the writer's) as a
// stream, each battery's samples in the order of the file's key and all
// batteries of one time taken together, so that nothing of the history is
// held in memory but what is learned.

#include "history/EstimateHistory.h"

#include <cstdint>
#include <optional>

namespace history {

namespace sqlite {
class Database;
}

// Nothing when the file cannot be read.
std::optional<EstimateHistory> LoadEstimateHistory(sqlite::Database& db, std::int64_t now, int utcOffsetSeconds);

}  // namespace history
