/*
 * Writes metric families as Prometheus text in one pass. Text skips a family with no finite value,
 * writes its HELP and TYPE lines, then hands the known series to AppendSeries, which escapes the
 * label values and formats the number. Metric names, label names and suffixes go out as given, so
 * the caller must supply valid ones.
 */
#include "report/Exposition.h"

#include <charconv>
#include <cmath>

namespace report::exposition {
namespace {

constexpr int kSignificantDigits = 15;

std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quotes) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Counter: return "counter";
    case Kind::Summary: return "summary";
    case Kind::Gauge: break;
  }
  return "gauge";
}

// AppendSeries dereferences the value unchecked, so Text asks this first. NaN and the infinities
// count as unknown too.
bool Known(const Series& series) { return series.value && std::isfinite(*series.value); }

void AppendSeries(std::string& out, const std::string& name, const Series& series) {
  out += name;
  out += series.suffix;
  if (!series.labels.empty()) {
    out += '{';
    for (std::size_t i = 0; i < series.labels.size(); ++i) {
      if (i > 0) out += ',';
      out += series.labels[i].name;
      out += "=\"";
      out += EscapeLabelValue(series.labels[i].value);
      out += '"';
    }
    out += '}';
  }
  out += ' ';
  out += Number(*series.value);
  out += '\n';
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) { return Escaped(value, true); }

std::string EscapeHelp(std::string_view help) { return Escaped(help, false); }

std::string Number(double value) {
  // Room for the longest form at 15 digits, such as -1.23456789012345e-308 with its 22 characters.
  // to_chars writes no terminator, so the string ends at result.ptr.
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kSignificantDigits);
  return std::string(buffer, result.ptr);
}

std::string Text(const std::vector<Family>& families) {
  std::string out;
  for (const Family& family : families) {
    bool any = false;
    for (const Series& series : family.series) any = any || Known(series);
    if (!any) continue;
    out += "# HELP " + family.name + ' ' + EscapeHelp(family.help) + '\n';
    out += "# TYPE " + family.name + ' ' + KindName(family.kind) + '\n';
    for (const Series& series : family.series) {
      if (Known(series)) AppendSeries(out, family.name, series);
    }
  }
  return out;
}

}  // namespace report::exposition
