#pragma once
// The battery list's third group, "見積もり": the estimate's rows after the
// specified six, numbered on from "6.", as many as the estimate has.

#include "battery/ChargeLimit.h"
#include "history/Estimate.h"
#include "monitor/model/AppTrack.h"
#include "report/SleepDrain.h"

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace monitor {

inline constexpr int kEstimateGroup = 2;
inline constexpr int kFirstEstimateRow = 6;

// Gives the group (the list's third, headed by EstimateGroupHeader()) its
// rows: the estimate's, the last sleep's, the charge limit's, the largest
// consumer's.
void FillEstimateGroup(QTreeWidget& list, const history::Estimate& estimate, bool mains,
                       const std::optional<report::SleepSession>& lastSleep = std::nullopt,
                       const ChargeLimitNow& chargeLimit = {}, const std::optional<AppLeader>& leader = std::nullopt);

}  // namespace monitor
