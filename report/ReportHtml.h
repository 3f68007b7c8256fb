#pragma once
// The battery report as one HTML page that needs nothing else: no script,
// no style sheet, font or picture from elsewhere; the charts are inline SVG.
// It is written in the user's language and follows the browser's light or
// dark theme.

#include "report/BatteryFigures.h"

#include <string>

namespace report {

inline constexpr char kReportFileName[] = "battery-report.html";

std::string ReportHtml(const BatteryFigures& figures);

}  // namespace report
