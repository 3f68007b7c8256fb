/*
 * Turns an estimate, the last sleep, the charge limit and the leading application into translated
 * text for the tray and the battery list. HasFigure decides between the two forms an estimate can
 * take: a duration when it runs to empty or to full, otherwise the word from StateWord. Nothing is
 * kept between calls, and missing figures become blanks, dashes or no row at all, depending on the
 * row.
 */
#include "monitor/model/EstimateText.h"

#include "battery/BatteryMesure.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>

namespace monitor {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;
// A longer application name is cut, so that the list keeps its width.
constexpr qsizetype kLongestListedName = 20;

// The sign is dropped, so a rate reads the same whether charging or discharging is counted as
// negative.
QString Watts(double w) { return QString::fromStdString(FormatC("%.1f", std::fabs(w))); }

// The state word when there is no time to show; empty when there is one.
QString StateWord(history::EstimateKind kind) {
  // No default, so a compiler that warns about unhandled enumerators points here when a kind is
  // added.
  switch (kind) {
    case history::EstimateKind::NoBattery: return QStringLiteral("-");
    case history::EstimateKind::Estimating: return QCoreApplication::translate("Lumivex", "推定中");
    case history::EstimateKind::PausedAtLimit: return QCoreApplication::translate("Lumivex", "上限で充電停止中");
    case history::EstimateKind::NotCharging: return QCoreApplication::translate("Lumivex", "充電停止中");
    case history::EstimateKind::Full: return QCoreApplication::translate("Lumivex", "満充電");
    case history::EstimateKind::ToEmpty:
    case history::EstimateKind::ToFull: break;
  }
  return {};
}

bool HasFigure(const history::Estimate& e) {
  return e.kind == history::EstimateKind::ToEmpty || e.kind == history::EstimateKind::ToFull;
}

// While estimating, or with no battery, only mains can tell which time would come, so it picks the
// caption; the paused, stopped and full states get a neutral caption beside their state word.
QString Caption(const history::Estimate& e, bool mains) {
  switch (e.kind) {
    case history::EstimateKind::ToEmpty: return QCoreApplication::translate("Lumivex", "残り時間");
    case history::EstimateKind::ToFull:
      return e.toLimit ? QCoreApplication::translate("Lumivex", "上限まで")
                       : QCoreApplication::translate("Lumivex", "満充電まで");
    case history::EstimateKind::Estimating:
    case history::EstimateKind::NoBattery:
      return mains ? QCoreApplication::translate("Lumivex", "満充電まで")
                   : QCoreApplication::translate("Lumivex", "残り時間");
    case history::EstimateKind::PausedAtLimit:
    case history::EstimateKind::NotCharging:
    case history::EstimateKind::Full: break;
  }
  return QCoreApplication::translate("Lumivex", "充電状態");
}

}  // namespace

QString DurationText(std::int64_t seconds) {
  // Half a minute is added before the division: 12270 seconds become 205 minutes, "3:25", while
  // 12269 give "3:24". Hours run on past 24, and the sign is ignored.
  const std::int64_t minutes = (std::llabs(seconds) + kSecondsPerMinute / 2) / kSecondsPerMinute;
  return QString::fromStdString(FormatC("%lld:%02lld", static_cast<long long>(minutes / kMinutesPerHour),
                                        static_cast<long long>(minutes % kMinutesPerHour)));
}

QString EstimateTip(const history::Estimate& e) {
  if (e.kind == history::EstimateKind::NoBattery) return {};
  if (!HasFigure(e)) return StateWord(e.kind);
  // A missing rate reads "0.0 W" here, whereas EstimateRows leaves its cells blank.
  const QString watts = Watts(e.rateW.value_or(0.0));
  if (e.kind == history::EstimateKind::ToEmpty)
    return QCoreApplication::translate("Lumivex", "残り %1 · %2 W").arg(DurationText(e.seconds), watts);
  return (e.toLimit ? QCoreApplication::translate("Lumivex", "上限まで %1 · %2 W")
                    : QCoreApplication::translate("Lumivex", "満充電まで %1 · %2 W"))
      .arg(DurationText(e.seconds), watts);
}

QString EstimateShort(const history::Estimate& e) {
  // StateWord gives "-" for no battery, which TipLine would append to the tip; the empty string
  // stops that.
  if (!HasFigure(e)) return e.kind == history::EstimateKind::NoBattery ? QString() : StateWord(e.kind);
  const QString duration = DurationText(e.seconds);
  if (e.kind == history::EstimateKind::ToEmpty) return QCoreApplication::translate("Lumivex", "残り %1").arg(duration);
  return (e.toLimit ? QCoreApplication::translate("Lumivex", "上限まで %1")
                    : QCoreApplication::translate("Lumivex", "満充電まで %1"))
      .arg(duration);
}

QString TipLine(const QString& tip, const history::Estimate& e) {
  const QString estimate = EstimateShort(e);
  return estimate.isEmpty() ? tip : tip + QStringLiteral(" · ") + estimate;
}

std::vector<EstimateRow> EstimateRows(const history::Estimate& e, bool mains) {
  std::vector<EstimateRow> rows;
  EstimateRow summary;
  summary.caption = Caption(e, mains);
  // With no battery this is "-", so the list has a summary row in every case.
  summary.values[0] = HasFigure(e) ? DurationText(e.seconds) : StateWord(e.kind);
  if (e.rateW) {
    summary.values[1] = Watts(*e.rateW);
    summary.units[1] = QStringLiteral("W");
  }
  rows.push_back(summary);
  for (const history::BatteryLine& line : e.lines) {
    EstimateRow row;
    row.caption = QString::fromStdString(line.name);
    // A figure that is not known leaves its cell blank but keeps the unit. Unlike the summary's, a
    // line's rate is shown with its sign.
    if (line.energyWh) row.values[0] = QString::fromStdString(FormatC("%.1f", *line.energyWh));
    row.units[0] = QStringLiteral("Wh");
    if (line.percent) row.values[1] = QString::fromStdString(FormatC("%.0f", *line.percent));
    row.units[1] = QStringLiteral("%");
    if (line.rateW) row.values[2] = QString::fromStdString(FormatC("%.1f", *line.rateW));
    row.units[2] = QStringLiteral("W");
    rows.push_back(row);
  }
  return rows;
}

std::optional<EstimateRow> LastSleepRow(const std::optional<report::SleepSession>& last) {
  if (!last) return std::nullopt;
  const QString unknown = QStringLiteral("-");
  EstimateRow row;
  row.caption = QCoreApplication::translate("Lumivex", "前回のスリープ");
  // The mW and %/h units stand even beside a dash, so the row keeps its layout.
  row.values[0] = last->durationSeconds ? DurationText(*last->durationSeconds) : unknown;
  row.values[1] = last->drainMw ? QString::fromStdString(FormatC("%.0f", *last->drainMw)) : unknown;
  row.units[1] = QStringLiteral("mW");
  row.values[2] = last->drainPercentPerHour ? QString::fromStdString(FormatC("%.1f", *last->drainPercentPerHour))
                                            : unknown;
  row.units[2] = QStringLiteral("%/h");
  return row;
}

std::optional<EstimateRow> ChargeLimitRow(const ChargeLimitNow& limit) {
  // A limit whose end is not known gives no row, even when a source is named.
  if (limit.source == ChargeLimitSource::None || !limit.end) return std::nullopt;
  EstimateRow row;
  row.caption = QCoreApplication::translate("Lumivex", "充電の上限");
  row.values[0] = ChargeLimitFigures(limit);
  row.units[0] = QStringLiteral("%");
  row.values[1] = limit.on ? QCoreApplication::translate("Lumivex", "オン")
                           : QCoreApplication::translate("Lumivex", "オフ");
  return row;
}

std::optional<EstimateRow> LeaderRow(const std::optional<AppLeader>& leader) {
  if (!leader) return std::nullopt;
  EstimateRow row;
  row.caption = QCoreApplication::translate("Lumivex", "最大の消費");
  QString name = QString::fromStdString(leader->name);
  // The ellipsis takes one of the 20 places: a name of 21 becomes 19 and the ellipsis, one of 20
  // stays whole. Lengths count UTF-16 units, as QString does.
  if (name.size() > kLongestListedName) name = name.left(kLongestListedName - 1) + QChar(0x2026);
  row.values[0] = name;
  row.values[1] = QString::fromStdString(FormatC("%.0f", leader->percent));
  row.units[1] = QStringLiteral("%");
  return row;
}

QString EstimateGroupHeader() { return QCoreApplication::translate("Lumivex", "見積もり"); }

}  // namespace monitor
