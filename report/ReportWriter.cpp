#include "report/ReportWriter.h"

#include "platform/files/AtomicFile.h"
#include "report/BatteryFigures.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"

namespace report {

ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              int criticalPercent) {
  const std::optional<BatteryFigures> figures = LoadFigures(history, now, criticalPercent);
  if (!figures) return ReportOutcome::NoHistory;
  return platform::ReplaceFileAtomically(out, ReportHtml(*figures)) ? ReportOutcome::Written
                                                                    : ReportOutcome::WriteFailed;
}

std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now, int criticalPercent) {
  const std::optional<BatteryFigures> figures = LoadFigures(history, now, criticalPercent);
  if (!figures) return std::nullopt;
  return ReportJson(*figures);
}

}  // namespace report
