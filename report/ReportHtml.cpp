/*
 * Builds the battery report as one HTML string, with its style sheet and SVG charts inside.
 * ReportHtml joins the sections in page order; the section functions read the same BatteryFigures
 * without changing it and return finished markup. Small helpers such as Cell, Row and Note escape
 * the plain text they are given, so callers must not escape it first. The chart functions fill a
 * ChartSpec with axes, ticks and series and hand it to SvgChart.
 */
#include "report/ReportHtml.h"

#include "language/Language.h"
#include "platform/Clock.h"
#include "power/PowerPlans.h"
#include "report/AppEnergyHtml.h"
#include "report/ChartData.h"
#include "report/ReportSummary.h"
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
constexpr double kHour = 3600.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr int kChartTickHours = 6;
constexpr int kHealthTicks = 6;
constexpr std::size_t kSleepsShown = 14;
constexpr std::size_t kSleepWeeksShown = 13;
// The most labels under a bar chart of sleeps or discharges; the distance between labels is worked
// out from it.
constexpr std::size_t kSleepLabels = 7;
constexpr double kSleepChartStepMw = 100.0;
constexpr int kRateChartHeight = 170;
constexpr int kSmallChartHeight = 180;
// The accuracy axis ends on a multiple of this, and reaches at least this far up and down.
constexpr double kAccuracyChartStepPercent = 10.0;

// Colours by role, for the light and the dark theme; the print layout
// takes the light ones on white.
constexpr char kStyle[] =
    ":root{color-scheme:light dark;--fg:#1b1f24;--bg:#ffffff;--muted:#5c6670;--grid:#d8dde3;--panel:#f3f5f7;"
    "--discharging:#d9480f;--charging:#2b8a3e;--other:#868e96;--rate:#1c7ed6;--trend:#7048e8;--limit:#c92a2a;"
    "--bar:#1c7ed6;--sleep:#0c8599;--asleep:rgba(12,133,153,.14);--plugged:#2b8a3e;--unplugged:#d9480f;"
    "--long:#e8590c;--short:#1c7ed6}"
    "@media (prefers-color-scheme:dark){:root{--fg:#e9ecef;--bg:#16181b;--muted:#adb5bd;--grid:#343a40;"
    "--panel:#212529;--discharging:#ff922b;--charging:#69db7c;--other:#ced4da;--rate:#74c0fc;--trend:#b197fc;"
    "--limit:#ff8787;--bar:#74c0fc;--sleep:#66d9e8;--asleep:rgba(102,217,232,.16);--plugged:#69db7c;"
    "--unplugged:#ff922b;--long:#ffa94d;--short:#74c0fc}}"
    "body{font-family:sans-serif;color:var(--fg);background:var(--bg);margin:24px;max-width:820px;line-height:1.4}"
    "h1{font-size:1.5em;margin-bottom:.2em}h2{font-size:1.15em;margin-top:1.8em}h3{font-size:1em;margin-top:1.2em}"
    "table{border-collapse:collapse}th,td{padding:3px 10px;text-align:left;border-bottom:1px solid var(--grid)}"
    "th{font-weight:600}td{white-space:nowrap}td.n{text-align:right}.note{color:var(--muted)}"
    ".summary{display:grid;grid-template-columns:repeat(auto-fill,minmax(145px,1fr));gap:10px;margin:14px 0}"
    ".summary div{background:var(--panel);border-radius:6px;padding:8px 12px}"
    ".summary .k{color:var(--muted);font-size:.85em}.summary .v{font-size:1.25em;font-weight:600}"
    ".summary .s{color:var(--muted);font-size:.85em}"
    ".chart{display:block;margin:8px 0}.chart text{fill:var(--muted);font-size:11px}"
    ".axis{stroke:var(--muted);stroke-width:1}.grid{stroke:var(--grid);stroke-width:1}"
    "polyline{fill:none;stroke-width:2}"
    ".discharging{stroke:var(--discharging)}.charging{stroke:var(--charging)}.other{stroke:var(--other)}"
    ".rate{stroke:var(--rate);stroke-width:1.5}.zero{stroke:var(--fg);stroke-width:1;stroke-dasharray:4 3}"
    ".trend{stroke:var(--trend);stroke-dasharray:6 3}"
    ".limit{stroke:var(--limit);stroke-width:1;stroke-dasharray:2 3}.weeks{stroke:var(--fg)}"
    "circle.weeks{fill:var(--fg)}circle.discharging{fill:var(--discharging)}"
    "circle.charging{fill:var(--charging)}circle.other,circle.rate{fill:var(--other)}rect.bar{fill:var(--bar)}"
    "rect.sleep{fill:var(--sleep)}rect.asleep{fill:var(--asleep)}rect.long{fill:var(--long)}"
    "rect.short{fill:var(--short)}line.plugged{stroke:var(--plugged);stroke-width:1}"
    "line.unplugged{stroke:var(--unplugged);stroke-width:1}polygon.plugged{fill:var(--plugged)}"
    "polygon.unplugged{fill:var(--unplugged)}"
    ".item{white-space:nowrap}.key{display:inline-block;width:14px;height:3px;margin:0 4px 3px 12px}"
    ".key.band{height:10px;margin-bottom:-1px}.key.flag{width:0;height:0;background:none;border-left:5px solid"
    " transparent;border-right:5px solid transparent;border-top:8px solid var(--flag)}"
    ".k-discharging{background:var(--discharging)}.k-charging{background:var(--charging)}"
    ".k-other{background:var(--other)}.k-rate{background:var(--rate)}.k-trend{background:var(--trend)}"
    ".k-limit{background:var(--limit)}.k-weeks{background:var(--fg)}.k-zero{background:var(--fg)}"
    ".k-asleep{background:var(--asleep);border:1px solid var(--sleep)}.k-plugged{--flag:var(--plugged)}"
    ".k-unplugged{--flag:var(--unplugged)}.k-long{background:var(--long)}.k-short{background:var(--short)}"
    "@media print{:root{--fg:#000;--bg:#fff;--muted:#444;--panel:#f1f3f5}body{margin:0;max-width:none;"
    "font-size:10pt}h2{break-after:avoid}section,table,svg,.summary{break-inside:avoid}"
    ".chart{max-width:100%;height:auto}}";

std::string U(const QString& text) { return text.toStdString(); }

std::string Esc(const std::string& text) { return EscapeXml(text); }

// The format must take exactly one double, so integers are converted before they get here.
// snprintf cuts the text at 47 characters and still terminates it.
std::string Format(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Unknown() { return "—"; }

// 15400 gives "15.4 Wh". An empty value gives the dash, so that it cannot be read as a measured 0.
std::string Mwh(const std::optional<std::int64_t>& value) {
  return value ? Format("%.1f Wh", static_cast<double>(*value) / kMilli) : Unknown();
}

std::string Percent(const std::optional<double>& value) { return value ? Format("%.1f %%", *value) : Unknown(); }

// Goes through double to share Format; whole numbers up to 2 to the power of 53 come out exact.
std::string Count(const std::optional<std::int64_t>& value) {
  return value ? Format("%.0f", static_cast<double>(*value)) : Unknown();
}

std::string Watts(double mw) { return Format("%.1f W", mw / kMilli); }

// A length with its units: "9 時間 17 分", "9 h 17 min".
std::string Duration(std::int64_t seconds) {
  // Rounds to the nearest minute before splitting: 3570 seconds make 60 minutes and read as 1 h 0
  // min, where rounding after the split could show 0 h 60 min.
  const std::int64_t minutes = (seconds + kSecondsPerMinute / 2) / kSecondsPerMinute;
  // Qt looks a translation up by this literal and returns the literal itself when it finds none.
  // Changing the wording of such a literal therefore also cuts it off from its translations.
  return U(QCoreApplication::translate("Lumivex", "%1 時間 %2 分")
               .arg(static_cast<long long>(minutes / 60))
               .arg(static_cast<long long>(minutes % 60)));
}

std::string Local(std::int64_t utc, const char* format) {
  std::tm local{};
  char text[48] = "";
  // The buffer starts empty, so a time that cannot be converted gives an empty string.
  if (platform::ToLocalTime(utc, local)) std::strftime(text, sizeof text, format, &local);
  return text;
}

// number only adds the class that sets the cell to the right.
std::string Cell(const std::string& text, bool number = false) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + Esc(text) + "</td>";
}

std::string Head(const std::vector<std::string>& names) {
  std::string row = "<tr>";
  for (const std::string& name : names) row += "<th>" + Esc(name) + "</th>";
  return row + "</tr>";
}

// For the tables of names and values. The value is set to the right like a number even where it is
// words, such as the state.
std::string Row(const std::string& name, const std::string& value) {
  return "<tr><th>" + Esc(name) + "</th>" + Cell(value, true) + "</tr>";
}

std::string Section(const std::string& title) { return "<h2>" + Esc(title) + "</h2>\n"; }
// Escapes its text, unlike Keys below, which takes the markup that Key has already built.
std::string Note(const std::string& text) { return "<p class=\"note\">" + Esc(text) + "</p>\n"; }
// cssClass and shape go into the attribute as they are, so only fixed names belong there. "k-" and
// the class pick the colour from kStyle; the shape "band" makes the sample a box and "flag" a
// triangle, while none leaves a short line.
std::string Key(const char* cssClass, const std::string& text, const char* shape = "") {
  return "<span class=\"item\"><span class=\"key " + std::string(shape) + " k-" + cssClass + "\"></span>" + Esc(text) +
         "</span> ";
}
std::string Keys(const std::string& keys) { return "<p class=\"note\">" + keys + "</p>\n"; }

// Where PlanName has no name for the profile, it is shown under the name the history gives.
std::string ProfileName(const std::string& profile) {
  const QString name = PlanName(PlanOfProfile(profile));
  return name.isEmpty() ? profile : U(name);
}

std::string LimitText(const std::vector<int>& limits) {
  if (limits.empty()) return U(QCoreApplication::translate("Lumivex", "なし"));
  std::string text;
  // Limits of 80 and 90 give "80 %, 90 %"; the separator is left off while the text is still
  // empty.
  for (const int limit : limits) text += (text.empty() ? "" : ", ") + Format("%.0f %%", limit);
  return text;
}

std::string SummaryItem(const std::string& name, const std::string& value, const std::string& more = {}) {
  std::string html = "<div><div class=\"k\">" + Esc(name) + "</div><div class=\"v\">" + Esc(value) + "</div>";
  if (!more.empty()) html += "<div class=\"s\">" + Esc(more) + "</div>";
  return html + "</div>";
}

std::string Summary(const BatteryFigures& f) {
  const ReportSummary s = SummaryOf(f);
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "概要"))) + "<div class=\"summary\">";
  // Stays empty without a fitted line, and SummaryItem then leaves out the small third line.
  std::string trend;
  if (f.trend.percentPerYear) {
    trend = U(QCoreApplication::translate("Lumivex", "1 年に %1 ポイント")
                  .arg(QString::fromStdString(Format("%+.1f", *f.trend.percentPerYear))));
  }
  html += SummaryItem(U(QCoreApplication::translate("Lumivex", "健全性 (設計容量に対して)")), Percent(s.healthPercent),
                      trend);
  html += SummaryItem(U(QCoreApplication::translate("Lumivex", "サイクル数")), Count(s.cycles));
  // Rounded to whole seconds here and to whole minutes in Duration: 9.28 hours are 33408 seconds,
  // shown as 9 h 17 min.
  html += SummaryItem(U(QCoreApplication::translate("Lumivex", "満充電での駆動時間")),
                      s.runtimeFullHours ? Duration(std::llround(*s.runtimeFullHours * kHour)) : Unknown(),
                      s.typicalMw ? U(QCoreApplication::translate("Lumivex", "ふだんの %1 で、空になるまで")
                                          .arg(QString::fromStdString(Watts(*s.typicalMw))))
                                  : std::string());
  // Shown when there is no night to tell of; the block below replaces it as soon as there is one.
  std::string night = U(QCoreApplication::translate("Lumivex", "3 時間以上のスリープがありません"));
  if (s.lastNight) {
    // The duration is dereferenced here and the drain further down without a check, so SummaryOf
    // must set lastNight only for a sleep that has both.
    night = U(QCoreApplication::translate("Lumivex", "%1 から %2")
                  .arg(QString::fromStdString(Local(s.lastNight->start, "%m/%d %H:%M")),
                       QString::fromStdString(Duration(*s.lastNight->durationSeconds))));
    // The rate is put before the start and length and is the one part that may be missing.
    if (s.lastNight->drainPercentPerHour)
      night = Format("%.2f %%/h", *s.lastNight->drainPercentPerHour) + " · " + night;
  }
  html += SummaryItem(U(QCoreApplication::translate("Lumivex", "昨夜のスリープ")),
                      s.lastNight ? Format("%.0f mW", *s.lastNight->drainMw) : Unknown(), night);
  html += SummaryItem(U(QCoreApplication::translate("Lumivex", "充電の上限")), LimitText(s.limits));
  return html + "</div>\n";
}

std::string Batteries(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "バッテリー")));
  html +=
      "<table>" +
      Head({U(QCoreApplication::translate("Lumivex", "シリアル番号")),
            U(QCoreApplication::translate("Lumivex", "モデル")), U(QCoreApplication::translate("Lumivex", "設計容量")),
            U(QCoreApplication::translate("Lumivex", "満充電容量")), U(QCoreApplication::translate("Lumivex", "劣化")),
            U(QCoreApplication::translate("Lumivex", "サイクル数")),
            U(QCoreApplication::translate("Lumivex", "充電の上限"))});
  // A missing figure shows as a dash, but a missing limit as "none": having no limit is an answer,
  // not a gap.
  for (const BatteryRow& b : f.batteries) {
    html +=
        "<tr>" + Cell(b.id) + Cell(b.model) + Cell(Mwh(b.designMwh), true) + Cell(Mwh(b.fullMwh), true) +
        Cell(Percent(b.wearPercent), true) + Cell(Count(b.cycles), true) +
        Cell(b.limitPercent ? Format("%.0f %%", *b.limitPercent) : U(QCoreApplication::translate("Lumivex", "なし")),
             true) +
        "</tr>";
  }
  return html + "</table>\n";
}

// A state that is not listed falls through to the last text, which says unknown and that the
// gadget is not running. A new state therefore needs its own line here.
std::string StateText(const std::string& state) {
  if (state == "discharging") return U(QCoreApplication::translate("Lumivex", "放電中"));
  if (state == "charging") return U(QCoreApplication::translate("Lumivex", "充電中"));
  if (state == "paused") return U(QCoreApplication::translate("Lumivex", "充電停止中"));
  if (state == "estimating") return U(QCoreApplication::translate("Lumivex", "見積もり中"));
  if (state == "full") return U(QCoreApplication::translate("Lumivex", "満充電"));
  return U(QCoreApplication::translate("Lumivex", "不明 (ガジェットが動いていません)"));
}

// The state has a row in every case; the other figures get one only when they are known, so this
// table shows no dash for a missing time or rate.
std::string EstimateNowHtml(const BatteryFigures& f) {
  const EstimateNow& e = f.estimate;
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "現在の見積もり"))) + "<table>";
  html += Row(U(QCoreApplication::translate("Lumivex", "状態")), StateText(e.state));
  if (e.percent)
    html += Row(U(QCoreApplication::translate("Lumivex", "充電量")), Percent(e.percent) + " · " + Mwh(e.energyMwh));
  if (e.timeToEmptySeconds) {
    // The time runs to the target where there is one: a target of 5 names the row for 5 %, and 0
    // names it for empty.
    const std::string name = e.targetPercent > 0
                                 ? U(QCoreApplication::translate("Lumivex", "%1 % までの残り時間").arg(e.targetPercent))
                                 : U(QCoreApplication::translate("Lumivex", "空までの残り時間"));
    html += Row(name, Duration(*e.timeToEmptySeconds));
  }
  if (e.timeToFullSeconds)
    html += Row(U(QCoreApplication::translate("Lumivex", "充電完了まで")), Duration(*e.timeToFullSeconds));
  if (e.rateMw) html += Row(U(QCoreApplication::translate("Lumivex", "電力")), Watts(*e.rateMw));
  const ChargeLimitNow& limit = f.chargeLimit;
  // A limit that is set but switched off still has its row, with "off" in the brackets.
  if (limit.source != ChargeLimitSource::None && limit.end) {
    const QString state = limit.on ? QCoreApplication::translate("Lumivex", "オン")
                                   : QCoreApplication::translate("Lumivex", "オフ");
    html += Row(U(QCoreApplication::translate("Lumivex", "充電の上限")),
                U(ChargeLimitRangeText(limit) + QStringLiteral(" (") + state + QLatin1Char(')')));
  }
  return html + "</table>\n";
}

// The names returned must match the rules in kStyle. ChargeChart also compares them to find where
// a line ends, so two statuses that both give "other" stay on one line.
const char* StatusClass(const std::string& status) {
  if (status == "Discharging") return "discharging";
  if (status == "Charging") return "charging";
  return "other";
}

// The time axis of the last three days, in hours before now, with ticks at
// whole local hours and the midnights drawn through.
void TimeAxis(const BatteryFigures& f, ChartSpec& spec) {
  const double span = static_cast<double>(kChartSeconds) / kHour;
  spec.x = {
      -span,
      0,
      U(QCoreApplication::translate("Lumivex", "時刻 (%1)").arg(QString::fromStdString(TimeZoneName(f.generated)))),
      {}};
  // The ticks follow the local clock and not the time of the report, so their places are fractions
  // as a rule: in a report made at 14:30 the tick for 12:00 stands at -2.5.
  for (const TimeTick& tick : LocalHourTicks(f.generated - kChartSeconds, f.generated, kChartTickHours)) {
    const double x = static_cast<double>(tick.time - f.generated) / kHour;
    spec.x.ticks.emplace_back(x, tick.label);
    if (tick.midnight) spec.xGrid.push_back(x);
  }
}

// The past is negative: 5400 seconds before the report gives -1.5. Whatever is drawn on a chart of
// the last days must use this same zero, or it would not line up with the ticks.
double HoursBefore(const BatteryFigures& f, std::int64_t time) {
  return static_cast<double>(time - f.generated) / kHour;
}

// The sleeps as shaded stretches, the mains plugged in and unplugged as
// flags, on either chart of the last days.
void Moments(const BatteryFigures& f, ChartSpec& spec) {
  const std::int64_t from = f.generated - kChartSeconds;
  for (const SleepSession& s : f.sleeps) {
    // A sleep without a known end gets no width and stands at its start, so it does not shade the
    // time up to now.
    const std::int64_t end = s.end.value_or(s.start);
    // Drops only what lies wholly outside the chart. A sleep that began before it and ended within
    // is kept, with a start left of the axis.
    if (end < from || s.start > f.generated) continue;
    spec.spans.push_back({HoursBefore(f, s.start), HoursBefore(f, end), "asleep",
                          U(QCoreApplication::translate("Lumivex", "スリープ")) + " " + Local(s.start, "%m/%d %H:%M")});
  }
  for (const MainsChange& change : MainsChanges(f.recent)) {
    // A mark has a start and an end like a span; a moment gives the same place twice.
    spec.marks.push_back({HoursBefore(f, change.time), HoursBefore(f, change.time),
                          change.plugged ? "plugged" : "unplugged",
                          (change.plugged ? U(QCoreApplication::translate("Lumivex", "電源につないだ"))
                                          : U(QCoreApplication::translate("Lumivex", "電源を外した"))) +
                              " " + Local(change.time, "%m/%d %H:%M")});
  }
}

// The charge as lines coloured by state, broken at gaps and at each change
// of state.
std::string ChargeChart(const BatteryFigures& f) {
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "過去 3 日間の充電量"));
  TimeAxis(f, spec);
  spec.y = {0, 100, U(QCoreApplication::translate("Lumivex", "充電量 (%)")), EvenTicks(0, 100, 25, "%.0f")};
  Moments(f, spec);
  ChartSeries charge;
  const ChargePoint* previous = nullptr;
  for (const ChargePoint& p : f.recent) {
    const double x = HoursBefore(f, p.time);
    // The first point counts as broken too, so the first line starts with nothing carried over.
    const bool broken = !previous || p.time - previous->time > kLongestLineGapSeconds;
    if (broken || StatusClass(p.status) != charge.cssClass) {
      // The new line starts where the old one ended, so that no gap shows.
      std::vector<std::pair<double, double>> start;
      if (!broken && !charge.points.empty()) start.push_back(charge.points.back());
      // A line without points is dropped, which also covers the empty one that stands before the
      // first record.
      if (!charge.points.empty()) spec.series.push_back(charge);
      // start had to be copied out first, as this assignment throws the old line's points away.
      charge = {start, StatusClass(p.status), false, false};
    }
    if (p.percent) charge.points.emplace_back(x, *p.percent);
    // Moves on even when the point has no percentage, so a gap is measured between records and not
    // between the points drawn.
    previous = &p;
  }
  // The loop stores a line only when the next one begins, so the last is still waiting here.
  if (!charge.points.empty()) spec.series.push_back(charge);
  return SvgChart(spec);
}

// The rate smoothed over a few minutes on an axis of its own, with 0 W
// drawn through.
std::string RateChart(const BatteryFigures& f) {
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "過去 3 日間の電力 (5 分平均)"));
  spec.height = kRateChartHeight;
  TimeAxis(f, spec);
  Moments(f, spec);
  // Both start at 0, so that 0 W lies on the axis even when the battery only charged or only
  // discharged.
  double low = 0, high = 0;
  for (const ChartLine& line : SmoothedRate(f.recent)) {
    ChartSeries rate{{}, "rate", false, false};
    for (const auto& [time, w] : line) {
      rate.points.emplace_back(HoursBefore(f, time), w);
      low = std::min(low, w);
      high = std::max(high, w);
    }
    spec.series.push_back(rate);
  }
  // A quarter of the range, rounded up to a multiple of 5 and at least 5: from -12 to 30 W the
  // range is 42, a quarter is 10.5, and the step becomes 15.
  const double step = std::max(5.0, std::ceil((high - low) / 4 / 5) * 5);
  // Both ends are moved out to whole steps, so 0 falls on a tick: with -12 to 30 W and a step of
  // 15 the axis runs from -15 to 30.
  low = std::floor(low / step) * step;
  // At least one step above 0, so the axis keeps a height when there are no rates or none above 0.
  high = std::max(step, std::ceil(high / step) * step);
  spec.y = {low, high, U(QCoreApplication::translate("Lumivex", "電力 (W)")), EvenTicks(low, high, step, "%.0f")};
  const double span = static_cast<double>(kChartSeconds) / kHour;
  spec.series.insert(spec.series.begin(), {{{-span, 0.0}, {0.0, 0.0}}, "zero", false, false});
  return SvgChart(spec);
}

std::string RecentCharts(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "過去 3 日間の充電量と電力")));
  // Without points neither chart is drawn, even if a sleep falls in these days.
  if (f.recent.empty()) return html + Note(U(QCoreApplication::translate("Lumivex", "この期間の記録はありません。")));
  // Used under both charts, since Moments draws the same stretches and flags on each.
  const std::string moments = Key("asleep", U(QCoreApplication::translate("Lumivex", "スリープ")), "band") +
                              Key("plugged", U(QCoreApplication::translate("Lumivex", "電源につないだ")), "flag") +
                              Key("unplugged", U(QCoreApplication::translate("Lumivex", "電源を外した")), "flag");
  html +=
      ChargeChart(f) +
      Keys(Key("discharging", U(QCoreApplication::translate("Lumivex", "放電中"))) +
           Key("charging", U(QCoreApplication::translate("Lumivex", "充電中"))) +
           Key("other", U(QCoreApplication::translate("Lumivex", "充電していない (上限で保持・満充電・充電停止中)"))) +
           moments);
  html += RateChart(f) +
          Keys(Key("rate", U(QCoreApplication::translate("Lumivex", "電力 (5 分平均、充電がプラス、放電がマイナス)"))) +
               Key("zero", U(QCoreApplication::translate("Lumivex", "0 W"))) + moments);
  return html;
}

// Needs at least one entry in both healthWeeks and health, as it reads the front of one and the
// back of the other. Health calls it only after it has found healthWeeks not empty.
std::string HealthChart(const BatteryFigures& f) {
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "週ごとの健全性"));
  const std::int64_t first = f.healthWeeks.front().firstDay;
  // The axis is at least a week wide, so a history of one day does not shrink it to a point.
  const std::int64_t last = std::max(f.health.back().day, first + 7);
  spec.x = {
      static_cast<double>(first), static_cast<double>(last), U(QCoreApplication::translate("Lumivex", "日付")), {}};
  for (int i = 0; i <= kHealthTicks; ++i) {
    // Multiplying before dividing puts the last tick exactly on the last day. For days 100 to 107
    // the ticks are 100, 101, 102, 103, 104, 105 and 107.
    const std::int64_t day = first + (last - first) * i / kHealthTicks;
    spec.x.ticks.emplace_back(static_cast<double>(day), Local(day * kSecondsPerDay, "%Y-%m-%d"));
  }
  // Starting at 80 keeps the 80 % line on the chart however healthy the battery is.
  double low = 80;
  for (const HealthWeek& w : f.healthWeeks) low = std::min(low, w.percentOfDesign);
  // Five points of room, then down to a whole ten: 80 becomes 75 and then 70, and a lowest week of
  // 63 gives 50.
  low = std::floor((low - 5) / 10) * 10;
  // The axis goes on to 105 while the ticks stop at 100, which leaves room for a battery that
  // holds slightly more than its design.
  spec.y = {low, 105, U(QCoreApplication::translate("Lumivex", "設計容量に対する %")), EvenTicks(low, 100, 10, "%.0f")};
  spec.series.push_back({{{double(first), 80.0}, {double(last), 80.0}}, "limit", false, false});
  ChartSeries weeks{{}, "weeks", false, false};
  for (const HealthWeek& w : f.healthWeeks)
    weeks.points.emplace_back(static_cast<double>(w.firstDay), w.percentOfDesign);
  spec.series.push_back(weeks);
  // The slope alone does not place the line; it also needs its value on the last day.
  if (f.trend.percentPerYear && f.trend.percentAtLastDay) {
    // From a year to a day: -3.6525 points a year are -0.01 a day.
    const double perDay = *f.trend.percentPerYear / kDaysPerYear;
    // The line covers the 90 days it was fitted to, the last one included, so it begins 89 days
    // earlier, or at the chart's first day if that is later.
    const double from = static_cast<double>(std::max(first, f.trend.lastDay - kTrendDays + 1));
    const double end = static_cast<double>(f.trend.lastDay);
    // The start is worked back from the value at the end: with 92 % there, -0.01 a day and 89 days
    // between, it is 92.89 %.
    spec.series.push_back(
        {{{from, *f.trend.percentAtLastDay - perDay * (end - from)}, {end, *f.trend.percentAtLastDay}},
         "trend",
         false,
         false});
  }
  return SvgChart(spec) +
         Keys(Key("weeks", U(QCoreApplication::translate("Lumivex", "週ごとの満充電容量 (設計容量に対する %)"))) +
              Key("trend", U(QCoreApplication::translate("Lumivex", "直近 90 日の傾向"))) +
              Key("limit", U(QCoreApplication::translate("Lumivex", "設計容量の 80 %"))));
}

std::string Health(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "週ごとの健全性")));
  if (f.healthWeeks.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "まだ 1 日分の記録もありません。")));
  html += HealthChart(f);
  std::string trend;
  // There are three texts: no slope, a slope with a day for 80 %, and a slope without one. The
  // last must not name a date.
  if (!f.trend.percentPerYear) {
    trend = U(QCoreApplication::translate("Lumivex", "傾向を出すには 14 日以上の記録が必要です。"));
  } else {
    trend = U(QCoreApplication::translate("Lumivex", "設計容量に対して 1 年に %1 ポイント")
                  .arg(QString::fromStdString(Format("%+.1f", *f.trend.percentPerYear))));
    trend += U(QCoreApplication::translate("Lumivex", "、"));
    trend += f.trend.reaches80Day
                 ? U(QCoreApplication::translate("Lumivex", "80 % に達する見込み: %1")
                         .arg(QString::fromStdString(Local(*f.trend.reaches80Day * kSecondsPerDay, "%Y-%m-%d"))))
                 : U(QCoreApplication::translate("Lumivex", "減っていないため 80 % に達する日は出せません"));
  }
  return html + "<p>" + Esc(trend) + "</p>\n";
}

std::string YesNo(bool yes) {
  return yes ? U(QCoreApplication::translate("Lumivex", "はい")) : U(QCoreApplication::translate("Lumivex", "いいえ"));
}

// A chart of one bar for each of `count` things along x.
ChartSpec BarChart(const std::string& label, std::size_t count, const std::string& xUnit, double barWidth) {
  ChartSpec spec;
  spec.label = label;
  spec.height = kSmallChartHeight;
  spec.barWidth = barWidth;
  // Half a place is left free at each side, so that the outer bars are not cut: three bars stand
  // at 0, 1 and 2 on an axis from -0.5 to 2.5.
  spec.x = {-0.5, static_cast<double>(count) - 0.5, xUnit, {}};
  return spec;
}

// Drain per sleep as bars, the sleeps shown oldest first.
std::string SleepChart(const std::vector<const SleepSession*>& shown) {
  ChartSpec spec = BarChart(U(QCoreApplication::translate("Lumivex", "スリープごとの消費電力")), shown.size(),
                            U(QCoreApplication::translate("Lumivex", "スリープの開始")), 0.6);
  ChartSeries bars{{}, "sleep", true, false};
  double most = 0;
  // Rounded up, so there are at most seven labels: 14 sleeps have every second one labelled, 15
  // every third. With no sleeps this is 0, but then the loop that divides by it does not run.
  const std::size_t labelEvery = (shown.size() + kSleepLabels - 1) / kSleepLabels;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double x = static_cast<double>(i);
    // The label comes before the check for a drain, so a sleep without a figure keeps its place
    // and date and only lacks a bar.
    if (i % labelEvery == 0) spec.x.ticks.emplace_back(x, Local(shown[i]->start, "%m/%d %H:%M"));
    if (!shown[i]->drainMw) continue;
    bars.points.emplace_back(x, *shown[i]->drainMw);
    most = std::max(most, *shown[i]->drainMw);
  }
  // Rounded up to whole steps of 100 mW and at least one: 230 gives an axis to 300 with ticks
  // every 60, and no drain at all gives one to 100.
  most = std::max(kSleepChartStepMw, std::ceil(most / kSleepChartStepMw) * kSleepChartStepMw);
  spec.y = {0, most, U(QCoreApplication::translate("Lumivex", "消費電力 (mW)")), EvenTicks(0, most, most / 5, "%.0f")};
  spec.series.push_back(bars);
  return SvgChart(spec);
}

std::string SleepWeeksTable(const std::vector<SleepSession>& sleeps) {
  std::string html =
      "<h3>" + Esc(U(QCoreApplication::translate("Lumivex", "週ごとのまとめ"))) + "</h3>\n<table>" +
      Head({U(QCoreApplication::translate("Lumivex", "週 (月曜から)")),
            U(QCoreApplication::translate("Lumivex", "回数")), U(QCoreApplication::translate("Lumivex", "合計の長さ")),
            U(QCoreApplication::translate("Lumivex", "平均消費電力")),
            U(QCoreApplication::translate("Lumivex", "1 時間あたり"))});
  const std::vector<SleepWeek> weeks = SleepWeeks(sleeps);
  // The newest weeks are at the end. The size is checked first because stepping back 13 from the
  // end of a shorter list would leave it.
  const auto oldest = weeks.size() > kSleepWeeksShown ? weeks.end() - kSleepWeeksShown : weeks.begin();
  // Goes from the newest week backwards. The reverse iterator made from oldest points just before
  // it, so oldest itself is still shown and the loop stops after it.
  for (auto it = weeks.rbegin(); it != std::make_reverse_iterator(oldest); ++it) {
    html += "<tr>" + Cell(Local(it->start, "%Y-%m-%d")) + Cell(Format("%.0f", it->sleeps), true) +
            Cell(Duration(it->seconds), true) + Cell(it->drainMw ? Format("%.0f mW", *it->drainMw) : Unknown(), true) +
            Cell(it->drainPercentPerHour ? Format("%.2f %%/h", *it->drainPercentPerHour) : Unknown(), true) + "</tr>";
  }
  return html + "</table>\n";
}

std::string Sleeps(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "スリープ中の消費")));
  if (f.sleeps.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "記録されたスリープはありません。")));
  // Points into f.sleeps, oldest first. The table walks this backwards to put the newest on top,
  // while SleepChart takes it as it is.
  std::vector<const SleepSession*> shown;
  // The sizes are unsigned, so the subtraction is made only when there are more than 14 sleeps, as
  // it would wrap round otherwise. With 20 sleeps the first one shown is index 6.
  for (std::size_t i = f.sleeps.size() > kSleepsShown ? f.sleeps.size() - kSleepsShown : 0; i < f.sleeps.size(); ++i)
    shown.push_back(&f.sleeps[i]);
  html +=
      Note(U(QCoreApplication::translate(
                 "Lumivex", "直近 %1 回を新しい順に示します (全 %2 回。すべて --battery-report --json にあります)。")
                 .arg(static_cast<int>(shown.size()))
                 .arg(static_cast<int>(f.sleeps.size()))));
  html += "<table>" +
          Head({U(QCoreApplication::translate("Lumivex", "開始")), U(QCoreApplication::translate("Lumivex", "長さ")),
                U(QCoreApplication::translate("Lumivex", "スリープ前")),
                U(QCoreApplication::translate("Lumivex", "スリープ後")),
                U(QCoreApplication::translate("Lumivex", "消費電力")),
                U(QCoreApplication::translate("Lumivex", "1 時間あたり")),
                U(QCoreApplication::translate("Lumivex", "電源接続")),
                U(QCoreApplication::translate("Lumivex", "ガジェットから"))});
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    const SleepSession& s = **it;
    html += "<tr>" + Cell(Local(s.start, "%m/%d %H:%M")) +
            Cell(s.durationSeconds ? Duration(*s.durationSeconds) : Unknown(), true) +
            Cell(Mwh(s.energyBeforeMwh), true) + Cell(Mwh(s.energyAfterMwh), true) +
            Cell(s.drainMw ? Format("%.0f mW", *s.drainMw) : Unknown(), true) +
            Cell(s.drainPercentPerHour ? Format("%.2f %%/h", *s.drainPercentPerHour) : Unknown(), true) +
            Cell(YesNo(s.onMains)) + Cell(YesNo(s.requestedByGadget)) + "</tr>";
  }
  html += "</table>\n" + SleepChart(shown);
  html += Note(U(QCoreApplication::translate(
      "Lumivex",
      "電源につながっていたスリープと、前後の記録がそろわないスリープには消費電力を出しません。"
      "1 時間あたりは満充電容量に対する割合です。")));
  // The weeks are summed from all the sleeps, not only from those in the table above.
  return html + SleepWeeksTable(f.sleeps);
}

std::string ProfilesHtml(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "電源プロファイルごとの消費電力")));
  if (f.profiles.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "バッテリーでの記録はまだありません。")));
  html += "<table>" + Head({U(QCoreApplication::translate("Lumivex", "プロファイル")),
                            U(QCoreApplication::translate("Lumivex", "バッテリーでの時間")),
                            U(QCoreApplication::translate("Lumivex", "平均電力")),
                            U(QCoreApplication::translate("Lumivex", "満充電からの駆動時間"))});
  ChartSpec spec = BarChart(U(QCoreApplication::translate("Lumivex", "電源プロファイルごとの消費電力")),
                            f.profiles.size(), U(QCoreApplication::translate("Lumivex", "プロファイル")), 0.5);
  ChartSeries bars{{}, "bar", true, false};
  // Starts at 1 and not 0, so that the rounding below gives the axis a height even when no profile
  // has a mean yet.
  double most = 1;
  for (std::size_t i = 0; i < f.profiles.size(); ++i) {
    const ProfileEnergy& p = f.profiles[i];
    const std::string name = ProfileName(p.profile);
    // The time on battery is known for each profile, so one seen too briefly still has its row,
    // with dashes for the power and the runtime.
    html += "<tr>" + Cell(name) + Cell(Duration(std::llround(p.hoursOnBattery * kHour)), true) +
            Cell(p.meanMw ? Watts(*p.meanMw) : Unknown(), true) +
            Cell(p.runtimeFullHours ? Duration(std::llround(*p.runtimeFullHours * kHour)) : Unknown(), true) + "</tr>";
    // Named whether or not there is a bar, so that the names keep their places under the others.
    spec.x.ticks.emplace_back(static_cast<double>(i), name);
    if (p.meanMw) {
      bars.points.emplace_back(static_cast<double>(i), *p.meanMw / kMilli);
      most = std::max(most, *p.meanMw / kMilli);
    }
  }
  // Rounded up to a multiple of 5: a highest mean of 7.2 W gives an axis to 10 with ticks every 2
  // W.
  most = std::ceil(most / 5) * 5;
  spec.y = {0, most, U(QCoreApplication::translate("Lumivex", "平均電力 (W)")), EvenTicks(0, most, most / 5, "%.0f")};
  spec.series.push_back(bars);
  html += "</table>\n" + SvgChart(spec);
  return html +
         Note(U(QCoreApplication::translate(
             "Lumivex", "30 分未満のプロファイルには数値を出しません。満充電からの駆動時間は空になるまでです。")));
}

// Each discharge's median error as a bar: up where the figures ran long,
// down where they ran short.
std::string AccuracyChart(const EstimateAccuracy& a) {
  ChartSpec spec = BarChart(U(QCoreApplication::translate("Lumivex", "放電ごとの誤差")), a.discharges.size(),
                            U(QCoreApplication::translate("Lumivex", "放電の始まり")), 0.6);
  // Two series only to have two colours. A discharge goes into one of them and keeps its own place
  // along x, so the bars do not cover each other; an error of exactly 0 goes with the long ones.
  ChartSeries longer{{}, "long", true, false}, shorter{{}, "short", true, false};
  double most = kAccuracyChartStepPercent;
  const std::size_t labelEvery = (a.discharges.size() + kSleepLabels - 1) / kSleepLabels;
  for (std::size_t i = 0; i < a.discharges.size(); ++i) {
    const DischargeAccuracy& d = a.discharges[i];
    const double x = static_cast<double>(i);
    if (i % labelEvery == 0) spec.x.ticks.emplace_back(x, Local(d.start, "%m/%d"));
    (d.medianSignedPercent >= 0 ? longer : shorter).points.emplace_back(x, d.medianSignedPercent);
    // Takes the size of the error, since the axis reaches equally far up and down.
    most = std::max(most, std::fabs(d.medianSignedPercent));
  }
  // A largest error of 12.5 % gives an axis from -20 to 20 with ticks every 10. Half of the axis
  // is the tick step, so 0 has a tick of its own.
  most = std::ceil(most / kAccuracyChartStepPercent) * kAccuracyChartStepPercent;
  spec.y = {-most, most, U(QCoreApplication::translate("Lumivex", "誤差 (%)")),
            EvenTicks(-most, most, most / 2, "%+.0f")};
  // The format with a sign writes "+0" for zero, which is replaced by a plain 0.
  for (auto& [value, label] : spec.y.ticks) {
    if (value == 0) label = "0";
  }
  // Covers the whole width that BarChart gives the axis, half a place beyond the first and last
  // bar.
  spec.series.push_back({{{-0.5, 0.0}, {static_cast<double>(a.discharges.size()) - 0.5, 0.0}}, "zero", false, false});
  spec.series.push_back(longer);
  spec.series.push_back(shorter);
  return SvgChart(spec) + Keys(Key("long", U(QCoreApplication::translate("Lumivex", "長め: 実際より長く見積もった"))) +
                               Key("short", U(QCoreApplication::translate("Lumivex", "短め: 実際のほうが長く持った"))) +
                               Key("zero", U(QCoreApplication::translate("Lumivex", "0 %: 見積もりどおり"))));
}

std::string Accuracy(const BatteryFigures& f) {
  const EstimateAccuracy& a = f.accuracy;
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "見積もりの精度")));
  if (a.runs == 0)
    return html + Note(U(QCoreApplication::translate("Lumivex",
                                                     "50 % 以上から 20 % 以下までの放電がまだ記録されていません。")));
  // The plain count becomes an optional that has a value, so this cell does not show a dash.
  html += "<table>" + Row(U(QCoreApplication::translate("Lumivex", "比べた放電")), Count(a.runs));
  if (a.medianSignedPercent) {
    const double signedMedian = *a.medianSignedPercent;
    // The direction goes into the words and the number loses its sign: -8.3 reads as 8.3 % short.
    const QString size = QString::fromStdString(Format("%.1f", std::fabs(signedMedian)));
    html += Row(U(QCoreApplication::translate("Lumivex", "かたより (中央値)")),
                U(signedMedian >= 0 ? QCoreApplication::translate("Lumivex", "%1 % 長め").arg(size)
                                    : QCoreApplication::translate("Lumivex", "%1 % 短め").arg(size)));
  }
  html += Row(U(QCoreApplication::translate("Lumivex", "誤差の大きさの中央値")), Percent(a.medianErrorPercent));
  html += Row(U(QCoreApplication::translate("Lumivex", "最大の誤差")), Percent(a.worstErrorPercent)) + "</table>\n";
  html += AccuracyChart(a);
  // arg replaces the marker %1 only; the per cent signs followed by a space are no markers and
  // stay in the text.
  return html +
         Note(U(QCoreApplication::translate("Lumivex",
                                            "各放電の 10 % ごとに示した残り時間を、実際にかかった時間と比べています。"
                                            "残り時間は %1 % まで (0 % なら空まで) の見積もりです。")
                    .arg(f.criticalPercent)));
}

}  // namespace

std::string ReportHtml(const BatteryFigures& f) {
  // Only English has its own code here, and any other language is marked as Japanese, so a further
  // language needs a case of its own.
  const char* lang = language::Current() == language::Language::English ? "en" : "ja";
  const std::string title = U(QCoreApplication::translate("Lumivex", "バッテリー レポート"));
  // The style sheet goes in as it is, since HTML does not read entities inside a style element.
  // The title is text and is escaped in both places.
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + std::string(lang) +
                     "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"color-scheme\" content=\"light dark\">\n"
                     "<title>" +
                     Esc(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + Esc(title) +
                     "</h1>\n";
  // Both strings go into one call of arg, so a per cent sign in the first cannot be taken for the
  // marker of the second.
  html += Note(U(QCoreApplication::translate("Lumivex", "作成: %1 · 時刻は %2")
                     .arg(QString::fromStdString(Local(f.generated, "%Y-%m-%d %H:%M")),
                          QString::fromStdString(TimeZoneName(f.generated)))));
  // This is the order on the page. The functions only read f, so it does not matter which of them
  // the compiler runs first.
  html += Summary(f) + EstimateNowHtml(f) + Batteries(f) + RecentCharts(f) + Health(f) + Sleeps(f) + ProfilesHtml(f) +
          Accuracy(f);
  html += AppEnergySection(f.applications);
  return html + "</body>\n</html>\n";
}

}  // namespace report
