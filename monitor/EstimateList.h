#pragma once
// The battery list's third group, "見積もり": the estimate's rows after the
// specified six, numbered on from "6.", as many as the estimate has.

#include "history/Estimate.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace monitor {

inline constexpr int kEstimateGroup = 2;
inline constexpr int kFirstEstimateRow = 6;

// Gives the group (the list's third, headed by EstimateGroupHeader()) its
// rows.
void FillEstimateGroup(QTreeWidget& list, const history::Estimate& estimate, bool mains);

}  // namespace monitor
