#include "report/ReportHtml.h"

#include "language/Language.h"
#include "platform/Clock.h"
#include "report/AppEnergyHtml.h"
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
constexpr double kChartTickHours = 12.0;
constexpr int kHealthTicks = 6;
constexpr std::int64_t kLongestLineGapSeconds = 600;
constexpr std::size_t kSleepsShown = 30;
constexpr std::size_t kSleepLabels = 6;
constexpr double kSleepChartStepMw = 100.0;

constexpr char kStyle[] =
    ":root{color-scheme:light dark;--fg:#1b1f24;--bg:#ffffff;--muted:#5c6670;--grid:#d8dde3;"
    "--discharging:#d9480f;--charging:#2b8a3e;--other:#868e96;--rate:#1c7ed6;--trend:#7048e8;--limit:#c92a2a;"
    "--bar:#1c7ed6;--sleep:#0c8599}"
    "@media (prefers-color-scheme:dark){:root{--fg:#e9ecef;--bg:#16181b;--muted:#adb5bd;--grid:#343a40;"
    "--discharging:#ff922b;--charging:#69db7c;--other:#ced4da;--rate:#74c0fc;--trend:#b197fc;--limit:#ff8787;"
    "--bar:#74c0fc;--sleep:#66d9e8}}"
    "body{font-family:sans-serif;color:var(--fg);background:var(--bg);margin:24px;max-width:820px}"
    "h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.8em}h3{font-size:1em;margin-top:1.2em}"
    "table{border-collapse:collapse}th,td{padding:3px 10px;text-align:left;border-bottom:1px solid var(--grid)}"
    "td.n{text-align:right}.note{color:var(--muted)}"
    ".chart{display:block;margin:8px 0}.chart text{fill:var(--muted);font-size:11px}"
    ".axis{stroke:var(--muted);stroke-width:1}.grid{stroke:var(--grid);stroke-width:1}"
    "polyline{fill:none;stroke-width:2}"
    ".discharging{stroke:var(--discharging)}.charging{stroke:var(--charging)}.other{stroke:var(--other)}"
    ".rate{stroke:var(--rate);stroke-width:1;stroke-dasharray:3 2}.trend{stroke:var(--trend);stroke-dasharray:6 3}"
    ".limit{stroke:var(--limit);stroke-width:1;stroke-dasharray:2 3}.weeks{stroke:var(--fg)}"
    "circle.weeks{fill:var(--fg)}circle.discharging{fill:var(--discharging)}"
    "circle.charging{fill:var(--charging)}circle.other,circle.rate{fill:var(--other)}rect.bar{fill:var(--bar)}rect."
    "sleep{fill:var(--sleep)}"
    ".key{display:inline-block;width:14px;height:3px;margin:0 4px 3px 12px}"
    ".k-discharging{background:var(--discharging)}.k-charging{background:var(--charging)}"
    ".k-other{background:var(--other)}.k-rate{background:var(--rate)}.k-trend{background:var(--trend)}"
    ".k-limit{background:var(--limit)}";

std::string U(const QString& text) { return text.toStdString(); }

std::string Esc(const std::string& text) { return EscapeXml(text); }

std::string Format(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Unknown() { return "—"; }

std::string Mwh(const std::optional<std::int64_t>& value) {
  return value ? Format("%.1f Wh", static_cast<double>(*value) / kMilli) : Unknown();
}

std::string Percent(const std::optional<double>& value) { return value ? Format("%.1f %%", *value) : Unknown(); }

std::string Count(const std::optional<std::int64_t>& value) {
  return value ? Format("%.0f", static_cast<double>(*value)) : Unknown();
}

std::string Duration(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, seconds / 3600, seconds / 60 % 60);
  return text;
}

std::string Local(std::int64_t utc, const char* format) {
  std::tm local{};
  char text[48] = "";
  if (platform::ToLocalTime(utc, local)) std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string Cell(const std::string& text, bool number = false) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + Esc(text) + "</td>";
}

std::string Head(const std::vector<std::string>& names) {
  std::string row = "<tr>";
  for (const std::string& name : names) row += "<th>" + Esc(name) + "</th>";
  return row + "</tr>";
}

std::string Section(const std::string& title) { return "<h2>" + Esc(title) + "</h2>\n"; }
std::string Note(const std::string& text) { return "<p class=\"note\">" + Esc(text) + "</p>\n"; }
std::string Key(const char* cssClass, const std::string& text) {
  return "<span class=\"key k-" + std::string(cssClass) + "\"></span>" + Esc(text);
}

std::string Batteries(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "バッテリー")));
  html +=
      "<table>" +
      Head({U(QCoreApplication::translate("Lumivex", "名前")), U(QCoreApplication::translate("Lumivex", "モデル")),
            U(QCoreApplication::translate("Lumivex", "設計容量")),
            U(QCoreApplication::translate("Lumivex", "満充電容量")), U(QCoreApplication::translate("Lumivex", "劣化")),
            U(QCoreApplication::translate("Lumivex", "サイクル数"))});
  for (const BatteryRow& b : f.batteries) {
    html += "<tr>" + Cell(b.id) + Cell(b.model) + Cell(Mwh(b.designMwh), true) + Cell(Mwh(b.fullMwh), true) +
            Cell(Percent(b.wearPercent), true) + Cell(Count(b.cycles), true) + "</tr>";
  }
  return html + "</table>\n";
}

std::string StateText(const std::string& state) {
  if (state == "discharging") return U(QCoreApplication::translate("Lumivex", "放電中"));
  if (state == "charging") return U(QCoreApplication::translate("Lumivex", "充電中"));
  if (state == "paused") return U(QCoreApplication::translate("Lumivex", "充電停止中"));
  if (state == "estimating") return U(QCoreApplication::translate("Lumivex", "見積もり中"));
  if (state == "full") return U(QCoreApplication::translate("Lumivex", "満充電"));
  return U(QCoreApplication::translate("Lumivex", "不明 (ガジェットが動いていません)"));
}

std::string EstimateNowHtml(const BatteryFigures& f) {
  const EstimateNow& e = f.estimate;
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "現在の見積もり"))) + "<table>";
  html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "状態"))) + "</th>" + Cell(StateText(e.state)) +
          "</tr>";
  if (e.timeToEmptySeconds) {
    html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "残り時間"))) + "</th>" +
            Cell(Duration(*e.timeToEmptySeconds), true) + "</tr>";
  }
  if (e.timeToFullSeconds) {
    html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "充電完了まで"))) + "</th>" +
            Cell(Duration(*e.timeToFullSeconds), true) + "</tr>";
  }
  if (e.rateMw) {
    html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "電力"))) + "</th>" +
            Cell(Format("%.1f W", *e.rateMw / kMilli), true) + "</tr>";
  }
  return html + "</table>\n";
}

const char* StatusClass(const std::string& status) {
  if (status == "Discharging") return "discharging";
  if (status == "Charging") return "charging";
  return "other";
}

// The charge as lines coloured by state, broken at gaps and at each change
// of state; the rate as a thin line against the right axis.
std::string RecentChart(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "過去 3 日間の充電量と電力")));
  if (f.recent.empty()) return html + Note(U(QCoreApplication::translate("Lumivex", "この期間の記録はありません。")));
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "過去 3 日間の充電量と電力"));
  const double span = static_cast<double>(kChartSeconds) / kHour;
  spec.x = {-span, 0, U(QCoreApplication::translate("Lumivex", "時刻")), {}};
  for (double h = -span; h <= 0; h += kChartTickHours)
    spec.x.ticks.emplace_back(h, Local(f.generated + static_cast<std::int64_t>(h * kHour), "%m/%d %H:%M"));
  spec.y = {0, 100, "%", EvenTicks(0, 100, 25, "%.0f")};
  double most = 1;
  for (const ChargePoint& p : f.recent) most = std::max(most, std::fabs(p.rateW.value_or(0)));
  most = std::ceil(most / 5) * 5;
  spec.right.push_back({-most, most, "W", EvenTicks(-most, most, most / 2, "%.1f")});
  ChartSeries charge, rate{{}, "rate", false, true};
  const ChargePoint* previous = nullptr;
  for (const ChargePoint& p : f.recent) {
    const double x = static_cast<double>(p.time - f.generated) / kHour;
    const bool broken = !previous || p.time - previous->time > kLongestLineGapSeconds;
    if (broken || StatusClass(p.status) != charge.cssClass) {
      // The new line starts where the old one ended, so that no gap shows.
      std::vector<std::pair<double, double>> start;
      if (!broken && !charge.points.empty()) start.push_back(charge.points.back());
      if (!charge.points.empty()) spec.series.push_back(charge);
      charge = {start, StatusClass(p.status), false, false};
    }
    if (broken && !rate.points.empty()) {
      spec.series.push_back(rate);
      rate.points.clear();
    }
    if (p.percent) charge.points.emplace_back(x, *p.percent);
    if (p.rateW) rate.points.emplace_back(x, *p.rateW);
    previous = &p;
  }
  if (!charge.points.empty()) spec.series.push_back(charge);
  if (!rate.points.empty()) spec.series.push_back(rate);
  html += SvgChart(spec);
  html += "<p class=\"note\">" + Key("discharging", U(QCoreApplication::translate("Lumivex", "放電中"))) +
          Key("charging", U(QCoreApplication::translate("Lumivex", "充電中"))) +
          Key("other", U(QCoreApplication::translate("Lumivex", "その他"))) +
          Key("rate", U(QCoreApplication::translate("Lumivex", "電力 (右の目盛り、充電がプラス)"))) + "</p>\n";
  return html;
}

std::string HealthChart(const BatteryFigures& f) {
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "週ごとの健全性"));
  const std::int64_t first = f.healthWeeks.front().firstDay;
  const std::int64_t last = std::max(f.health.back().day, first + 7);
  spec.x = {
      static_cast<double>(first), static_cast<double>(last), U(QCoreApplication::translate("Lumivex", "日付")), {}};
  for (int i = 0; i <= kHealthTicks; ++i) {
    const std::int64_t day = first + (last - first) * i / kHealthTicks;
    spec.x.ticks.emplace_back(static_cast<double>(day), Local(day * kSecondsPerDay, "%Y-%m-%d"));
  }
  double low = 80;
  for (const HealthWeek& w : f.healthWeeks) low = std::min(low, w.percentOfDesign);
  low = std::floor((low - 5) / 10) * 10;
  spec.y = {low, 105, U(QCoreApplication::translate("Lumivex", "設計容量に対する %")), EvenTicks(low, 100, 10, "%.0f")};
  spec.series.push_back({{{double(first), 80.0}, {double(last), 80.0}}, "limit", false, false});
  ChartSeries weeks{{}, "weeks", false, false};
  for (const HealthWeek& w : f.healthWeeks)
    weeks.points.emplace_back(static_cast<double>(w.firstDay), w.percentOfDesign);
  spec.series.push_back(weeks);
  if (f.trend.percentPerYear && f.trend.percentAtLastDay) {
    const double perDay = *f.trend.percentPerYear / kDaysPerYear;
    const double from = static_cast<double>(std::max(first, f.trend.lastDay - kTrendDays + 1));
    const double end = static_cast<double>(f.trend.lastDay);
    spec.series.push_back(
        {{{from, *f.trend.percentAtLastDay - perDay * (end - from)}, {end, *f.trend.percentAtLastDay}},
         "trend",
         false,
         false});
  }
  return SvgChart(spec) + "<p class=\"note\">" +
         Key("trend", U(QCoreApplication::translate("Lumivex", "直近 90 日の傾向"))) +
         Key("limit", U(QCoreApplication::translate("Lumivex", "設計容量の 80 %"))) + "</p>\n";
}

std::string Health(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "週ごとの健全性")));
  if (f.healthWeeks.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "まだ 1 日分の記録もありません。")));
  html += HealthChart(f);
  std::string trend;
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

// Drain per sleep as bars, the latest sleeps on battery, oldest first.
std::string SleepChart(const std::vector<const SleepSession*>& shown) {
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "スリープごとの消費電力"));
  spec.height = 200;
  spec.barWidth = 0.6;
  spec.x = {
      -0.5, static_cast<double>(shown.size()) - 0.5, U(QCoreApplication::translate("Lumivex", "スリープの開始")), {}};
  ChartSeries bars{{}, "sleep", true, false};
  double most = 0;
  const std::size_t labelEvery = (shown.size() + kSleepLabels - 1) / kSleepLabels;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double x = static_cast<double>(i);
    if (i % labelEvery == 0) spec.x.ticks.emplace_back(x, Local(shown[i]->start, "%m/%d %H:%M"));
    if (!shown[i]->drainMw) continue;
    bars.points.emplace_back(x, *shown[i]->drainMw);
    most = std::max(most, *shown[i]->drainMw);
  }
  most = std::max(kSleepChartStepMw, std::ceil(most / kSleepChartStepMw) * kSleepChartStepMw);
  spec.y = {0, most, "mW", EvenTicks(0, most, most / 5, "%.0f")};
  spec.series.push_back(bars);
  return SvgChart(spec);
}

std::string Sleeps(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "スリープ中の消費")));
  if (f.sleeps.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "記録されたスリープはありません。")));
  std::vector<const SleepSession*> shown;
  for (std::size_t i = f.sleeps.size() > kSleepsShown ? f.sleeps.size() - kSleepsShown : 0; i < f.sleeps.size(); ++i)
    shown.push_back(&f.sleeps[i]);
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
    html += "<tr>" + Cell(Local(s.start, "%Y-%m-%d %H:%M")) +
            Cell(s.durationSeconds ? Duration(*s.durationSeconds) : Unknown(), true) +
            Cell(Mwh(s.energyBeforeMwh), true) + Cell(Mwh(s.energyAfterMwh), true) +
            Cell(s.drainMw ? Format("%.0f mW", *s.drainMw) : Unknown(), true) +
            Cell(s.drainPercentPerHour ? Format("%.2f %%", *s.drainPercentPerHour) : Unknown(), true) +
            Cell(YesNo(s.onMains)) + Cell(YesNo(s.requestedByGadget)) + "</tr>";
  }
  html += "</table>\n" + SleepChart(shown);
  return html +
         Note(U(QCoreApplication::translate(
             "Lumivex", "電源につながっていたスリープと、前後の記録がそろわないスリープには消費電力を出しません。")));
}

std::string ProfilesHtml(const BatteryFigures& f) {
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "電源プロファイルごとの消費電力")));
  if (f.profiles.empty())
    return html + Note(U(QCoreApplication::translate("Lumivex", "バッテリーでの記録はまだありません。")));
  html += "<table>" + Head({U(QCoreApplication::translate("Lumivex", "プロファイル")),
                            U(QCoreApplication::translate("Lumivex", "バッテリーでの時間")),
                            U(QCoreApplication::translate("Lumivex", "平均電力")),
                            U(QCoreApplication::translate("Lumivex", "満充電からの駆動時間"))});
  ChartSpec spec;
  spec.label = U(QCoreApplication::translate("Lumivex", "電源プロファイルごとの消費電力"));
  spec.height = 200;
  spec.barWidth = 0.5;
  spec.x = {-0.5,
            static_cast<double>(f.profiles.size()) - 0.5,
            U(QCoreApplication::translate("Lumivex", "プロファイル")),
            {}};
  ChartSeries bars{{}, "bar", true, false};
  double most = 1;
  for (std::size_t i = 0; i < f.profiles.size(); ++i) {
    const ProfileEnergy& p = f.profiles[i];
    html += "<tr>" + Cell(p.profile) + Cell(Format("%.1f h", p.hoursOnBattery), true) +
            Cell(p.meanMw ? Format("%.1f W", *p.meanMw / kMilli) : Unknown(), true) +
            Cell(p.runtimeFullHours ? Duration(std::llround(*p.runtimeFullHours * kHour)) : Unknown(), true) + "</tr>";
    spec.x.ticks.emplace_back(static_cast<double>(i), p.profile);
    if (p.meanMw) {
      bars.points.emplace_back(static_cast<double>(i), *p.meanMw / kMilli);
      most = std::max(most, *p.meanMw / kMilli);
    }
  }
  most = std::ceil(most / 5) * 5;
  spec.y = {0, most, "W", EvenTicks(0, most, most / 5, "%.0f")};
  spec.series.push_back(bars);
  html += "</table>\n" + SvgChart(spec);
  return html + Note(U(QCoreApplication::translate("Lumivex", "30 分未満のプロファイルには数値を出しません。")));
}

std::string Accuracy(const BatteryFigures& f) {
  const EstimateAccuracy& a = f.accuracy;
  std::string html = Section(U(QCoreApplication::translate("Lumivex", "見積もりの精度")));
  if (a.runs == 0) {
    return html + Note(U(QCoreApplication::translate("Lumivex",
                                                     "50 % 以上から 20 % 以下までの放電がまだ記録されていません。")));
  }
  html += "<table><tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "比べた放電"))) + "</th>" +
          Cell(Count(a.runs), true) + "</tr>";
  html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "誤差の中央値"))) + "</th>" +
          Cell(Percent(a.medianErrorPercent), true) + "</tr>";
  html += "<tr><th>" + Esc(U(QCoreApplication::translate("Lumivex", "最大の誤差"))) + "</th>" +
          Cell(Percent(a.worstErrorPercent), true) + "</tr></table>\n";
  return html;
}

}  // namespace

std::string ReportHtml(const BatteryFigures& f) {
  const char* lang = language::Current() == language::Language::English ? "en" : "ja";
  const std::string title = U(QCoreApplication::translate("Lumivex", "バッテリー レポート"));
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + std::string(lang) +
                     "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"color-scheme\" content=\"light dark\">\n"
                     "<title>" +
                     Esc(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + Esc(title) +
                     "</h1>\n";
  html += Note(U(QCoreApplication::translate("Lumivex", "作成: %1")
                     .arg(QString::fromStdString(Local(f.generated, "%Y-%m-%d %H:%M")))));
  html += Batteries(f) + EstimateNowHtml(f) + RecentChart(f) + Health(f) + Sleeps(f) + ProfilesHtml(f) + Accuracy(f);
  html += AppEnergySection(f.applications);
  return html + "</body>\n</html>\n";
}

}  // namespace report
