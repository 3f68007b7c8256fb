#pragma once
// The battery report from the history file, written as a whole page (the
// old report stays until the new one is complete) or given as JSON text.
// Reads the file only: a running gadget goes on writing meanwhile. A file
// holding objects that are not the history's own is refused, and so is
// one that would take a report longer, or more memory, than its bounds
// (history/HistoryReport.h); the page is never written through a
// symbolic link.

#include "battery/ChargeLimit.h"
#include "history/HistoryRecords.h"
#include "history/HistoryReport.h"

#include "report/BatteryFigures.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace report {

enum class ReportOutcome {
  Written,
  NoHistory,     // no file, or no sample in it yet
  Unreadable,    // not a database, or damaged
  Foreign,       // holds objects that are not the history's own
  TooLarge,      // beyond the report's bounds of time or memory
  OutputIsLink,  // the page's path is a symbolic link
  WriteFailed,
};

// minuteDays: the minute samples' retention ([HISTORY] MinuteDays);
// chargeLimit: the limit in force now, which the history does not hold;
// criticalPercent: the user's critical level, which the time to empty runs
// to (0: to empty).
ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              int minuteDays = history::Retention{}.minuteDays, const ChargeLimitNow& chargeLimit = {},
                              int criticalPercent = kDefaultCriticalPercent);
ReportOutcome JsonReport(const std::filesystem::path& history, std::int64_t now, std::string& json,
                         int minuteDays = history::Retention{}.minuteDays, const ChargeLimitNow& chargeLimit = {},
                         int criticalPercent = kDefaultCriticalPercent);
// The outcome of a history read as the report's: Written for one read.
ReportOutcome OutcomeOfRead(history::ReadOutcome read);
// A page or text file replaced whole, never through a symbolic link.
ReportOutcome WriteOutputFile(const std::filesystem::path& out, std::string_view bytes);

// Nothing when there is no report to be had.
std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now,
                                      const ChargeLimitNow& chargeLimit = {});

}  // namespace report
