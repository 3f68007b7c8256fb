#pragma once
// The samples of all batteries at one time together, a moment: what the
// report's figures are fed, in the order of time.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace report {

using Moment = std::vector<const history::Sample*>;

// The moments of the samples with from <= time, each battery's in the order
// given.
std::map<std::int64_t, Moment> ByTime(const std::vector<history::Sample>& samples,
                                      std::int64_t from = std::numeric_limits<std::int64_t>::min());

}  // namespace report
