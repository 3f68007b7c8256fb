/*
 * Renders the finished application figures as HTML: AppEnergySection writes one block per period
 * through Period, which puts a table and a bar chart under a heading, or a note when there is
 * nothing to show. Energies arrive in mWh and are shown in Wh. The lines are taken in the order
 * PeriodOf sorted them, and the chart depends on that order to pick the largest applications.
 * Nothing is kept between calls.
 */
#include "report/AppEnergyHtml.h"

#include "platform/Clock.h"
#include "report/SvgChart.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace report {
namespace {

constexpr double kMilli = 1000.0;
// The chart shows the largest applications, the idle and the rest.
constexpr std::size_t kChartedApps = 10;
// Longer names are cut under the chart's bars.
constexpr std::size_t kLongestBarLabel = 14;
constexpr double kChartStepWh = 0.5;

// Looks the text up at run time. The literals carry QT_TRANSLATE_NOOP where they are written,
// because lupdate cannot collect them from a variable argument.
std::string T(const char* text) { return QCoreApplication::translate("Lumivex", text).toStdString(); }

// The format must consume exactly one double; a result beyond 47 characters is cut.
std::string Format(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string HoursMinutes(double hours) {
  // Rounding to whole minutes comes before the split, so 1.999 hours is 120 minutes and reads
  // 2:00, where rounding the minutes alone could give 1:60.
  const auto minutes = static_cast<std::int64_t>(std::llround(hours * 60));
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, minutes / 60, minutes % 60);
  return text;
}

// Processor time to the second: an application's share of a minute is a
// few seconds.
std::string HoursMinutesSeconds(double seconds) {
  // Rounded once and then split: 3725 seconds give 1:02:05.
  const auto whole = static_cast<std::int64_t>(std::llround(seconds));
  char text[40];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// Escapes the text itself, so callers pass it raw; text escaped beforehand would show its
// entities.
std::string Cell(const std::string& text, bool number) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + EscapeXml(text) + "</td>";
}

// A label under a bar: whole characters, at most kLongestBarLabel of them.
std::string BarLabel(const std::string& name) {
  // Measured and cut as a QString, because cutting the UTF-8 bytes could end inside a character of
  // a Japanese name.
  const QString text = QString::fromStdString(name);
  if (static_cast<std::size_t>(text.size()) <= kLongestBarLabel) return name;
  // The ellipsis takes one of the 14 places: a name of 20 keeps its first 13.
  return (text.left(static_cast<qsizetype>(kLongestBarLabel) - 1) + QChar(0x2026)).toStdString();
}

// Wh with three significant figures at least: a minute of a light load is
// a few mWh.
std::string Wh(double mwh) {
  const double wh = mwh / kMilli;
  // The decimals grow as the value shrinks: 12345 mWh gives "12.3 Wh", 1234 gives "1.23 Wh" and
  // 4.2 gives "0.0042 Wh".
  return Format(wh >= 10 ? "%.1f Wh" : wh >= 0.1 ? "%.2f Wh" : "%.4f Wh", wh);
}

std::string Table(const AppPeriod& period) {
  std::string html = "<table><tr>";
  for (const char* head : {QT_TRANSLATE_NOOP("Lumivex", "アプリ"), QT_TRANSLATE_NOOP("Lumivex", "電力量"),
                           QT_TRANSLATE_NOOP("Lumivex", "割合"), QT_TRANSLATE_NOOP("Lumivex", "バッテリーでの使用時間"),
                           QT_TRANSLATE_NOOP("Lumivex", "CPU 時間")})
    html += "<th>" + EscapeXml(T(head)) + "</th>";
  html += "</tr>";
  for (const AppLine& line : period.lines) {
    html += "<tr>" + Cell(AppLineName(line), false) + Cell(Wh(line.energyMwh), true) +
            Cell(Format("%.1f %%", line.sharePercent), true) + Cell(HoursMinutes(line.hoursOnBattery), true) +
            Cell(HoursMinutesSeconds(line.cpuSeconds), true) + "</tr>";
  }
  // The share can be a fixed 100 because each line's share is taken of this same total, and Period
  // has already turned away a total of zero.
  html += "<tr><th>" + EscapeXml(T(QT_TRANSLATE_NOOP("Lumivex", "合計"))) + "</th>" + Cell(Wh(period.energyMwh), true) +
          Cell("100.0 %", true) + "<td></td><td></td></tr>";
  return html + "</table>\n";
}

std::string Chart(const AppPeriod& period, const std::string& title) {
  std::vector<const AppLine*> shown;
  std::size_t apps = 0;
  for (const AppLine& line : period.lines) {
    // The idle and the rest bypass the count, so they keep their bars however many applications
    // come before them. Since the lines are sorted by falling energy, the first ten applications
    // are the largest.
    const bool app = line.desktopId != history::apps::kIdleId && line.desktopId != history::apps::kOtherId;
    if (app && apps++ >= kChartedApps) continue;
    shown.push_back(&line);
  }
  ChartSpec spec;
  spec.label = title;
  spec.height = 220;
  spec.barWidth = 0.6;
  // Bars stand at 0, 1, 2 and so on; half a unit at either end keeps the outer ones off the edges.
  // Three bars give an axis from -0.5 to 2.5.
  spec.x = {-0.5, static_cast<double>(shown.size()) - 0.5, T(QT_TRANSLATE_NOOP("Lumivex", "アプリ")), {}};
  ChartSeries bars{{}, "bar", true, false};
  double most = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double wh = shown[i]->energyMwh / kMilli;
    spec.x.ticks.emplace_back(static_cast<double>(i), BarLabel(AppLineName(*shown[i])));
    bars.points.emplace_back(static_cast<double>(i), wh);
    most = std::max(most, wh);
  }
  // The top is rounded up to a multiple of 0.5 Wh and is at least 0.5, which also keeps the axis
  // from having no height. A largest bar of 1.2 gives 1.5 and a tick step of 0.3; a fifth of such
  // a multiple is a multiple of 0.1, so one decimal is enough for the labels.
  most = std::max(kChartStepWh, std::ceil(most / kChartStepWh) * kChartStepWh);
  spec.y = {0, most, "Wh", EvenTicks(0, most, most / 5, "%.1f")};
  spec.series.push_back(bars);
  return SvgChart(spec);
}

std::string Local(std::int64_t utc) {
  std::tm local{};
  // Stays empty when the time cannot be converted.
  char text[48] = "";
  if (platform::ToLocalTime(utc, local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string Period(const AppPeriod& period, const std::string& title) {
  std::string html = "<h3>" + EscapeXml(title) + "</h3>\n";
  // Lines may exist with no energy at all; they get the note too, since their shares would all be
  // 0 above a total of 100 %.
  if (period.lines.empty() || period.energyMwh <= 0)
    return html + "<p class=\"note\">" +
           EscapeXml(T(QT_TRANSLATE_NOOP("Lumivex", "この期間のバッテリーでの記録はありません。"))) + "</p>\n";
  return html + Table(period) + Chart(period, title);
}

}  // namespace

// PeriodOf leaves the name of these two lines empty, so their text is chosen here by identifier,
// in the current language.
std::string AppLineName(const AppLine& line) {
  if (line.desktopId == history::apps::kIdleId) return T(QT_TRANSLATE_NOOP("Lumivex", "待機"));
  if (line.desktopId == history::apps::kOtherId) return T(QT_TRANSLATE_NOOP("Lumivex", "システムとその他"));
  return line.name;
}

std::string AppEnergySection(const AppFigures& f) {
  std::string html = "<h2>" + EscapeXml(T(QT_TRANSLATE_NOOP("Lumivex", "アプリごとの電力"))) + "</h2>\n";
  html += Period(f.today, T(QT_TRANSLATE_NOOP("Lumivex", "今日")));
  html += Period(f.lastSevenDays, T(QT_TRANSLATE_NOOP("Lumivex", "過去 7 日間")));
  std::string last = T(QT_TRANSLATE_NOOP("Lumivex", "前回の放電"));
  // Without a start ReadAppFigures does not fill the last discharge, so the plain title is used.
  if (f.lastDischargeStart)
    last = QCoreApplication::translate("Lumivex", "前回の放電 (%1 から)")
               .arg(QString::fromStdString(Local(*f.lastDischargeStart)))
               .toStdString();
  html += Period(f.lastDischarge, last);
  return html + "<p class=\"note\">" +
         EscapeXml(T(QT_TRANSLATE_NOOP("Lumivex",
                                       "プロセッサーの使用時間による見積もりです。待機は静かなときの電力の分で、"
                                       "画面・無線・GPU の電力は待機またはシステムとその他に入ります。"))) +
         "</p>\n";
}

}  // namespace report
