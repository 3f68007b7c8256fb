#pragma once
// Charts as inline SVG, drawn by the report itself: axes with their ticks
// and units, lines or bars. Colours come from CSS classes of the page, so
// that one drawing reads in a light and a dark theme alike.

#include <string>
#include <utility>
#include <vector>

namespace report {

struct ChartAxis {
  double min = 0;
  double max = 1;
  std::string unit;
  std::vector<std::pair<double, std::string>> ticks;  // (value, label)
};

struct ChartSeries {
  std::vector<std::pair<double, double>> points;  // (x, y)
  std::string cssClass;
  bool bars = false;       // a bar from the axis to each point
  bool rightAxis = false;  // against the second y axis
};

// A stretch of x shaded over the whole height (a sleep), or a moment
// marked by a line through it with a flag at the top (mains plugged in).
// The title is what a pointer resting on it, or a screen reader, tells.
struct ChartSpan {
  double from = 0;
  double to = 0;  // the same as from for a moment
  std::string cssClass;
  std::string title;
};

struct ChartSpec {
  std::string label;  // what the chart shows, for screen readers
  int width = 760;
  int height = 260;
  double barWidth = 0;  // in x units
  ChartAxis x;
  ChartAxis y;
  std::vector<ChartAxis> right;  // none or one
  std::vector<double> xGrid;     // upright grid lines (midnights)
  std::vector<ChartSpan> spans;  // under the series
  std::vector<ChartSpan> marks;  // over them
  std::vector<ChartSeries> series;
};

std::string SvgChart(const ChartSpec& spec);
// Ticks at round steps over [min, max] labelled by printf format.
std::vector<std::pair<double, std::string>> EvenTicks(double min, double max, double step, const char* format);
std::string EscapeXml(const std::string& text);

}  // namespace report
