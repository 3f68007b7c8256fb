#pragma once
// The samples of every battery at one time, taken together, a moment: the
// figures are of all batteries at once, fed moment by moment in the order
// of time. A report that holds the whole history groups its samples here;
// the history's reader hands them over one moment at a time as it reads
// them (history::HistoryReader::EachMoment).

#include "history/HistoryRecords.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace report {

// By battery, as the history reads them.
using Moment = std::vector<const history::Sample*>;

// The samples from `from` on, by time; those of a battery keep their order.
std::map<std::int64_t, Moment> MomentsOf(const std::vector<history::Sample>& samples,
                                         std::int64_t from = std::numeric_limits<std::int64_t>::min());

}  // namespace report
