/*
 * Brings one group of the battery list in step with the current estimate. The rows are gathered
 * first, the optional ones last; then the group's items are trimmed or added until the counts
 * match, and every text but the number is written anew. Items are kept between calls, so number
 * and alignment are set only at creation.
 */
#include "monitor/EstimateList.h"

#include "monitor/model/EstimateText.h"

#include <QTreeWidget>

namespace monitor {
namespace {

constexpr int kColumns = 8;
constexpr int kCaptionColumn = 1;
constexpr int kValueColumns[] = {2, 4, 6};
constexpr int kUnitColumns[] = {3, 5, 7};

// Captions and values sit right, units left, so that each unit follows its figure.
void Align(QTreeWidgetItem& item) {
  for (int column = 0; column < kColumns; ++column) {
    const bool right = column == kCaptionColumn || column == 2 || column == 4 || column == 6;
    item.setTextAlignment(column, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
}

}  // namespace

void FillEstimateGroup(QTreeWidget& list, const history::Estimate& estimate, bool mains,
                       const std::optional<report::SleepSession>& lastSleep, const ChargeLimitNow& chargeLimit,
                       const std::optional<AppLeader>& leader) {
  QTreeWidgetItem* group = list.topLevelItem(kEstimateGroup);
  if (group == nullptr) return;
  std::vector<EstimateRow> rows = EstimateRows(estimate, mains);
  if (const std::optional<EstimateRow> sleep = LastSleepRow(lastSleep)) rows.push_back(*sleep);
  if (const std::optional<EstimateRow> limit = ChargeLimitRow(chargeLimit)) rows.push_back(*limit);
  if (const std::optional<EstimateRow> most = LeaderRow(leader)) rows.push_back(*most);
  while (group->childCount() > static_cast<int>(rows.size())) delete group->takeChild(group->childCount() - 1);
  // The constructor already appends the item to the group, hence the minus one: the first item
  // sees a count of 1 and is numbered 6 + 1 - 1 = 6.
  while (group->childCount() < static_cast<int>(rows.size())) {
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, QStringLiteral("%1.").arg(kFirstEstimateRow + group->childCount() - 1));
    Align(*item);
  }
  group->setExpanded(true);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = group->child(static_cast<int>(i));
    item->setText(kCaptionColumn, rows[i].caption);
    for (int k = 0; k < 3; ++k) {
      item->setText(kValueColumns[k], rows[i].values[k]);
      item->setText(kUnitColumns[k], rows[i].units[k]);
    }
  }
}

}  // namespace monitor
