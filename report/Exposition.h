#pragma once
// Prometheus's text exposition format, version 0.0.4, as node_exporter's
// textfile collector reads it: each metric family with its "# HELP" and
// "# TYPE" lines, then one line a series, "name{label="value",...} number".
// A value that is not known has no line: a 0 would read as a measurement.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report::exposition {

enum class Kind { Gauge, Counter, Summary };

struct Label {
  std::string name;
  std::string value;
};

struct Series {
  Series(std::vector<Label> labels_, std::optional<double> value_, std::string suffix_ = {})
      : labels(std::move(labels_)), value(value_), suffix(std::move(suffix_)) {}

  std::vector<Label> labels;
  std::optional<double> value;
  std::string suffix;  // a summary's "_sum" and "_count"
};

struct Family {
  std::string name;
  std::string help;
  Kind kind = Kind::Gauge;
  std::vector<Series> series;
};

// A label's value between its double quotes: backslash, double quote and
// line feed escaped.
std::string EscapeLabelValue(std::string_view value);
// The text of a HELP line: backslash and line feed escaped.
std::string EscapeHelp(std::string_view help);
// The number as Prometheus reads it, the same in every locale: the
// shortest of 15 significant digits.
std::string Number(double value);

// The families in their order; a series without a finite value is left
// out, and so is a family left with none.
std::string Text(const std::vector<Family>& families);

}  // namespace report::exposition
