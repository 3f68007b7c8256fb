/*
 * Builds a chart as one string of SVG. SvgChart sets the plot rectangle inside fixed margins, and
 * the helpers map data values into it through X and Y. SVG paints in document order, so shaded
 * spans come first, then axes, series and finally marks, each lying over what came before. Labels,
 * units and titles go through EscapeXml on their way into the markup.
 */
#include "report/SvgChart.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {
namespace {

// Margins around the plot, which hold the tick labels and units. The default chart of 760 by 260
// leaves a plot of 648 by 204.
constexpr int kLeft = 56;
constexpr int kRight = 56;
constexpr int kTop = 16;
constexpr int kBottom = 40;
constexpr int kTickLength = 4;
constexpr double kFlagSize = 5;

struct Frame {
  double left, top, width, height;
};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Maps linearly: 25 on an axis from 0 to 100, drawn from 56 over a length of 648, lands at 218. An
// axis without extent puts everything at its start instead of dividing by zero. Nothing is
// clamped, so a value off the axis lands outside the plot and callers have to clip where it
// matters.
double Scale(double value, const ChartAxis& axis, double from, double length) {
  const double span = axis.max - axis.min;
  const double share = span > 0 ? (value - axis.min) / span : 0.0;
  return from + share * length;
}

double X(double value, const ChartSpec& spec, const Frame& f) { return Scale(value, spec.x, f.left, f.width); }
// SVG counts y downwards, hence the start at the bottom edge and the negative length: the axis
// minimum lies at the bottom, the maximum at the top.
double Y(double value, const ChartAxis& axis, const Frame& f) {
  return Scale(value, axis, f.top + f.height, -f.height);
}

std::string Text(double x, double y, const char* anchor, const std::string& text) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\">" + EscapeXml(text) +
         "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* cssClass) {
  return "<line class=\"" + std::string(cssClass) + "\" x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" +
         Number(x2) + "\" y2=\"" + Number(y2) + "\"/>";
}

std::string Axes(const ChartSpec& spec, const Frame& f) {
  const double bottom = f.top + f.height, rightEdge = f.left + f.width;
  std::string svg = Line(f.left, bottom, rightEdge, bottom, "axis") + Line(f.left, f.top, f.left, bottom, "axis");
  for (const auto& [value, label] : spec.x.ticks) {
    const double x = X(value, spec, f);
    svg += Line(x, bottom, x, bottom + kTickLength, "axis") + Text(x, bottom + 16, "middle", label);
  }
  svg += Text(f.left + f.width / 2, bottom + 34, "middle", spec.x.unit);
  for (const auto& [value, label] : spec.y.ticks) {
    const double y = Y(value, spec.y, f);
    // The y of SVG text is its baseline; moving it down by 4 brings the label roughly level with
    // its grid line.
    svg += Line(f.left, y, rightEdge, y, "grid") + Text(f.left - 6, y + 4, "end", label);
  }
  svg += Text(4, f.top - 6, "start", spec.y.unit);
  for (const ChartAxis& axis : spec.right) {
    svg += Line(rightEdge, f.top, rightEdge, bottom, "axis");
    // The right axis gets labels but no grid lines, so the lines across the plot belong to the
    // left axis alone.
    for (const auto& [value, label] : axis.ticks) svg += Text(rightEdge + 6, Y(value, axis, f) + 4, "start", label);
    svg += Text(rightEdge + 6, f.top - 4, "start", axis.unit);
  }
  return svg;
}

// The shape is an opening tag still lacking its end. With a title it has to become an element with
// content, and the name for the closing tag is what stands between the first character and the
// first space: "rect" from "<rect class=...". A shape must therefore have a space right after its
// name.
std::string Titled(const std::string& shape, const std::string& title) {
  if (title.empty()) return shape + "/>";
  return shape + "><title>" + EscapeXml(title) + "</title></" + shape.substr(1, shape.find(' ') - 1) + ">";
}

std::string Spans(const ChartSpec& spec, const Frame& f) {
  std::string svg;
  for (const double x : spec.xGrid) svg += Line(X(x, spec, f), f.top, X(x, spec, f), f.top + f.height, "grid");
  for (const ChartSpan& span : spec.spans) {
    // A span reaching past the plot is cut at its edges; one lying wholly outside, or without
    // width, is dropped by the check below.
    const double from = std::max(X(span.from, spec, f), f.left);
    const double to = std::min(X(span.to, spec, f), f.left + f.width);
    if (to <= from) continue;
    svg += Titled("<rect class=\"" + span.cssClass + "\" x=\"" + Number(from) + "\" y=\"" + Number(f.top) +
                      "\" width=\"" + Number(to - from) + "\" height=\"" + Number(f.height) + "\"",
                  span.title);
  }
  return svg;
}

// A line through the moment and a flag above the plot.
std::string Marks(const ChartSpec& spec, const Frame& f) {
  std::string svg;
  for (const ChartSpan& mark : spec.marks) {
    const double x = X(mark.from, spec, f);
    // A mark outside is left out rather than moved to the edge, where it would point at the wrong
    // moment.
    if (x < f.left || x > f.left + f.width) continue;
    svg += Line(x, f.top, x, f.top + f.height, mark.cssClass.c_str());
    // A triangle with its tip on the plot's top edge; 10 high, it fits into the top margin of 16.
    svg += Titled("<polygon class=\"" + mark.cssClass + "\" points=\"" + Number(x - kFlagSize) + "," +
                      Number(f.top - kFlagSize * 2) + " " + Number(x + kFlagSize) + "," +
                      Number(f.top - kFlagSize * 2) + " " + Number(x) + "," + Number(f.top) + "\"",
                  mark.title);
  }
  return svg;
}

std::string Series(const ChartSpec& spec, const ChartSeries& series, const Frame& f) {
  // A series meant for the right axis falls back to the left one when the chart has no right axis.
  const ChartAxis& axis = series.rightAxis && !spec.right.empty() ? spec.right.front() : spec.y;
  if (series.bars) {
    std::string svg;
    // The difference of two positions turns a width in x units into a drawn one, whatever the axis
    // starts at. On an axis from 0 to 24 over 648, a bar 1 wide becomes 27, so half is 13.5.
    const double half = (X(spec.barWidth, spec, f) - X(0, spec, f)) / 2;
    // Bars stand on zero, or on the axis minimum when that is above zero.
    const double base = Y(std::max(axis.min, 0.0), axis, f);
    for (const auto& [x, y] : series.points) {
      const double top = Y(y, axis, f);
      svg += "<rect class=\"" + series.cssClass + "\" x=\"" + Number(X(x, spec, f) - half) + "\" y=\"" +
             Number(std::min(top, base)) + "\" width=\"" + Number(2 * half) + "\" height=\"" +
             Number(std::fabs(base - top)) + "\"/>";
    }
    return svg;
  }
  if (series.points.empty()) return {};
  std::string points;
  for (const auto& [x, y] : series.points) points += Number(X(x, spec, f)) + "," + Number(Y(y, axis, f)) + " ";
  // A polyline of one point has no segment to draw, so a lone point becomes a dot.
  if (series.points.size() == 1) {
    const auto& [x, y] = series.points.front();
    return "<circle class=\"" + series.cssClass + "\" cx=\"" + Number(X(x, spec, f)) + "\" cy=\"" +
           Number(Y(y, axis, f)) + "\" r=\"2\"/>";
  }
  return "<polyline class=\"" + series.cssClass + "\" points=\"" + points + "\"/>";
}

}  // namespace

std::string EscapeXml(const std::string& text) {
  std::string out;
  // A name from a battery of an older release's history may hold any
  // bytes; the page holds valid UTF-8 and no control characters.
  for (const char c : platform::ValidUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t':
      case '\n': out += c; break;
      // Other control characters, carriage return included, become U+FFFD, written as its three
      // UTF-8 bytes. The cast matters where char is signed: the bytes of multi-byte characters
      // would be negative there and be replaced too.
      default: out += static_cast<unsigned char>(c) < 0x20 ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
  }
  return out;
}

std::vector<std::pair<double, std::string>> EvenTicks(double min, double max, double step, const char* format) {
  std::vector<std::pair<double, std::string>> ticks;
  // A step of zero or less would never get the loop past max.
  if (step <= 0 || max < min) return ticks;
  // Starts at the first multiple of step not below min: 3 to 20 by 5 gives 5, 10, 15 and 20. The
  // small tolerance keeps the last tick when repeated addition has drifted slightly above max.
  for (double v = std::ceil(min / step) * step; v <= max + step * 1e-9; v += step) {
    char label[32];
    // The format must take exactly one double; a label longer than 31 characters is cut.
    std::snprintf(label, sizeof label, format, v);
    ticks.emplace_back(v, label);
  }
  return ticks;
}

std::string SvgChart(const ChartSpec& spec) {
  const Frame f{double(kLeft), double(kTop), double(spec.width - kLeft - kRight), double(spec.height - kTop - kBottom)};
  std::string svg = "<svg class=\"chart\" role=\"img\" width=\"" + std::to_string(spec.width) + "\" height=\"" +
                    std::to_string(spec.height) + "\" viewBox=\"0 0 " + std::to_string(spec.width) + " " +
                    std::to_string(spec.height) + "\" aria-label=\"" + EscapeXml(spec.label) + "\">";
  svg += Spans(spec, f) + Axes(spec, f);
  for (const ChartSeries& series : spec.series) svg += Series(spec, series, f);
  return svg + Marks(spec, f) + "</svg>";
}

}  // namespace report
