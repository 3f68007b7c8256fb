/*
 * Prepares what the charts draw: ticks and a zone name from local time, and lines and mains
 * changes from the charge points. The functions share no state and can be called in any order. The
 * points have to be in order of time, as gaps and changes are found by comparing neighbours.
 */
#include "report/ChartData.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>

namespace report {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
// Local whole hours are looked for at every quarter of a UTC hour, which
// meets them in every zone there is.
constexpr std::int64_t kQuarterHour = 900;

std::string Formatted(const std::tm& local, const char* format) {
  char text[48] = "";
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::vector<TimeTick> LocalHourTicks(std::int64_t from, std::int64_t to, int everyHours) {
  std::vector<TimeTick> ticks;
  if (everyHours <= 0) return ticks;
  // Starts at the quarter hour at or before from, which the check below drops if it is earlier:
  // from 1000 the first step is 900, the first candidate 1800.
  for (std::int64_t t = from - from % kQuarterHour; t <= to; t += kQuarterHour) {
    std::tm local{};
    if (t < from || !platform::ToLocalTime(t, local)) continue;
    if (local.tm_min != 0 || local.tm_sec != 0 || local.tm_hour % everyHours != 0) continue;
    const bool midnight = local.tm_hour == 0;
    ticks.push_back({t, Formatted(local, midnight ? "%m/%d" : "%H:%M"), midnight});
  }
  return ticks;
}

std::string TimeZoneName(std::int64_t at) {
  std::tm local{};
  if (!platform::ToLocalTime(at, local)) return "UTC";
  const long offset = local.tm_gmtoff;
  // The sign is written apart, so the division works on the size: -12600 seconds make 210 minutes
  // and read UTC-03:30.
  const long minutes = std::labs(offset) / kSecondsPerMinute;
  char text[64];
  std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  const std::string abbreviation = Formatted(local, "%Z");
  // A zone without a name of its own (or one named by its offset) is its offset.
  if (abbreviation.empty() || abbreviation[0] == '+' || abbreviation[0] == '-' || abbreviation == "UTC") return text;
  return abbreviation + ", " + text;
}

std::vector<ChartLine> SmoothedRate(const std::vector<ChargePoint>& points, std::int64_t window) {
  std::vector<ChartLine> lines;
  // The points of the window.
  std::deque<std::pair<std::int64_t, double>> recent;
  const ChargePoint* previous = nullptr;
  for (const ChargePoint& p : points) {
    const bool broken = !previous || p.time - previous->time > kLongestLineGapSeconds || !p.rateW;
    if (broken) {
      recent.clear();
      // Several points without a rate in a row share one empty line, which the next rated point
      // then fills.
      if (lines.empty() || !lines.back().empty()) lines.emplace_back();
    }
    previous = &p;
    if (!p.rateW) continue;
    recent.emplace_back(p.time, *p.rateW);
    while (recent.size() > 1 && recent.front().first <= p.time - window) recent.pop_front();
    // With a sample a minute and a window of 300 seconds this is the mean of the last five points.
    double sum = 0;
    for (const auto& [time, w] : recent) sum += w;
    lines.back().emplace_back(p.time, sum / static_cast<double>(recent.size()));
  }
  // Points without a rate at the end leave an empty line behind.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<MainsChange> MainsChanges(const std::vector<ChargePoint>& points) {
  std::vector<MainsChange> changes;
  // Starts at the second point: the first has nothing before it to differ from.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].mains != points[i - 1].mains) changes.push_back({points[i].time, points[i].mains});
  }
  return changes;
}

}  // namespace report
