#pragma once
// The estimate in words: the tray tooltip's description ("残り 3:25 · 8.5 W")
// and the rows of the battery list's third group. Pure.

#include "battery/ChargeLimit.h"
#include "history/Estimate.h"
#include "monitor/model/AppTrack.h"
#include "report/SleepDrain.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace monitor {

// h:mm, to the nearest minute.
QString DurationText(std::int64_t seconds);

// Empty when there is no battery.
QString EstimateTip(const history::Estimate& estimate);
// The same without the rate ("残り 3:25"), or the state; empty when there
// is no battery.
QString EstimateShort(const history::Estimate& estimate);
// The tray's tip in one line for a tray that shows only a tooltip's title:
// the tip, then the estimate in short ("放 85% , バランス · 残り 3:25").
QString TipLine(const QString& tip, const history::Estimate& estimate);

// One row of the list: caption, then the values of columns 2, 4 and 6 with
// their units in 3, 5 and 7.
struct EstimateRow {
  QString caption;
  QString values[3];
  QString units[3];
};

// The summary row first, then each battery's own when there are several.
std::vector<EstimateRow> EstimateRows(const history::Estimate& estimate, bool mains);

// The last sleep: its length and drain ("前回のスリープ 6:12 · 410 mW ·
// 1.1 %/h"); none before the first sleep, a dash for a drain not known.
std::optional<EstimateRow> LastSleepRow(const std::optional<report::SleepSession>& last);

// The charge limit in force: "充電の上限 75–80 % オン"; none where neither
// UPower nor the kernel tells of one.
std::optional<EstimateRow> ChargeLimitRow(const ChargeLimitNow& limit);
// The application that took the most of the current discharge
// ("最大の消費 Firefox 41 %"); none while nothing is known of it.
std::optional<EstimateRow> LeaderRow(const std::optional<AppLeader>& leader);

QString EstimateGroupHeader();

}  // namespace monitor
