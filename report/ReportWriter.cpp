#include "report/ReportWriter.h"

#include "platform/files/AtomicFile.h"
#include "report/BatteryFigures.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"

namespace report {

ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              const ChargeLimitNow& chargeLimit) {
  std::optional<BatteryFigures> figures = LoadFigures(history, now);
  if (!figures) return ReportOutcome::NoHistory;
  figures->chargeLimit = chargeLimit;
  return platform::ReplaceFileAtomically(out, ReportHtml(*figures)) ? ReportOutcome::Written
                                                                    : ReportOutcome::WriteFailed;
}

std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now,
                                      const ChargeLimitNow& chargeLimit) {
  std::optional<BatteryFigures> figures = LoadFigures(history, now);
  if (!figures) return std::nullopt;
  figures->chargeLimit = chargeLimit;
  return ReportJson(*figures);
}

}  // namespace report
