#pragma once
// The battery report as JSON, for scripts: the keys are listed in the
// manual page, times are ISO 8601 in UTC, energies mWh, powers mW, and what
// is not known is null.

#include "report/BatteryFigures.h"

#include <string>

namespace report {

std::string ReportJson(const BatteryFigures& figures);
// "2027-01-01T12:00:00Z"
std::string IsoTime(std::int64_t utcSeconds);

}  // namespace report
