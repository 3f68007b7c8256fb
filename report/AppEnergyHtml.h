#pragma once
// The battery report's section on the energy per application ("アプリごとの
// 電力"): for today, the last 7 days and the last discharge, a table of
// each line's energy, share, hours on battery and processor time, and a
// bar chart of the energies.

#include "report/AppFigures.h"

#include <cstdint>
#include <string>

namespace report {

std::string AppEnergySection(const AppFigures& figures);

// The name a line is shown under: an application's own, or the report's
// for the idle and the rest.
std::string AppLineName(const AppLine& line);

}  // namespace report
