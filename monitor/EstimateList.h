#pragma once
// The battery list's third group, "見積もり": the estimate's rows after the
// specified six, numbered on from "6.", as many as the estimate has.

#include "battery/ChargeLimit.h"
#include "history/Estimate.h"
#include "report/SleepDrain.h"

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace monitor {

inline constexpr int kEstimateGroup = 2;
inline constexpr int kFirstEstimateRow = 6;

// Gives the group (the list's third, headed by EstimateGroupHeader()) its
// rows, the last sleep's after the estimate's, then the charge limit's.
void FillEstimateGroup(QTreeWidget& list, const history::Estimate& estimate, bool mains,
                       const std::optional<report::SleepSession>& lastSleep = std::nullopt,
                       const ChargeLimitNow& chargeLimit = {});

}  // namespace monitor
