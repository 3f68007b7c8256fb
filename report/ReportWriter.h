#pragma once
// The battery report from the history file, written as a whole page (the
// old report stays until the new one is complete) or given as JSON text.
// Reads the file only: a running gadget goes on writing meanwhile.

#include "report/BatteryFigures.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace report {

enum class ReportOutcome { Written, NoHistory, WriteFailed };

// The time to empty runs to the user's critical level (a percentage of 0:
// to empty).
ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              int criticalPercent = kDefaultCriticalPercent);
// Nothing when there is no history yet.
std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now,
                                      int criticalPercent = kDefaultCriticalPercent);

}  // namespace report
