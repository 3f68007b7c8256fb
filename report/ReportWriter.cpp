/*
 * Turns a history file into the finished report, either as a page on disk or as a JSON string.
 * Both ways load the figures, translate the read's outcome, add the charge limit and only then
 * render. A failure comes back as a ReportOutcome, or as an empty optional from the short
 * JsonReport.
 */
#include "report/ReportWriter.h"

#include "platform/files/AtomicFile.h"
#include "report/BatteryFigures.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"

#include <system_error>

namespace report {
namespace {

// A history that was read but yielded no figures counts as NoHistory. Written therefore implies
// that the figures are present, and the callers dereference them on the strength of that.
ReportOutcome OutcomeOf(const LoadedFigures& loaded) {
  if (loaded.outcome == history::ReadOutcome::Read && !loaded.figures) return ReportOutcome::NoHistory;
  return OutcomeOfRead(loaded.outcome);
}

// With the error code overload a failed query does not throw but gives false, as does a path that
// does not exist.
bool IsLink(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(path, ec);
}

}  // namespace

ReportOutcome OutcomeOfRead(history::ReadOutcome read) {
  switch (read) {
    case history::ReadOutcome::Read: return ReportOutcome::Written;
    case history::ReadOutcome::Missing: return ReportOutcome::NoHistory;
    case history::ReadOutcome::Unreadable: return ReportOutcome::Unreadable;
    case history::ReadOutcome::Foreign: return ReportOutcome::Foreign;
    case history::ReadOutcome::TooLarge: return ReportOutcome::TooLarge;
  }
  // Reached only by a value outside the enumerators; without a default case a compiler can warn
  // when a new one is not handled.
  return ReportOutcome::Unreadable;
}

ReportOutcome WriteOutputFile(const std::filesystem::path& out, std::string_view bytes) {
  if (platform::ReplaceFileAtomically(out, bytes, platform::FinalLink::Refuse)) return ReportOutcome::Written;
  // The replacement tells only success or failure, so the path is looked at again to name the
  // reason.
  return IsLink(out) ? ReportOutcome::OutputIsLink : ReportOutcome::WriteFailed;
}

ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              int minuteDays, const ChargeLimitNow& chargeLimit, int criticalPercent) {
  // Said before the history is read: a link planted there would have the
  // page written wherever it points.
  if (IsLink(out)) return ReportOutcome::OutputIsLink;
  LoadedFigures loaded = LoadFigures(history, now, minuteDays, {}, criticalPercent);
  // Written means at this point only that the figures are loaded; nothing is on disk before the
  // last statement.
  if (const ReportOutcome outcome = OutcomeOf(loaded); outcome != ReportOutcome::Written) return outcome;
  loaded.figures->chargeLimit = chargeLimit;
  return WriteOutputFile(out, ReportHtml(*loaded.figures));
}

ReportOutcome JsonReport(const std::filesystem::path& history, std::int64_t now, std::string& json, int minuteDays,
                         const ChargeLimitNow& chargeLimit, int criticalPercent) {
  LoadedFigures loaded = LoadFigures(history, now, minuteDays, {}, criticalPercent);
  const ReportOutcome outcome = OutcomeOf(loaded);
  if (outcome != ReportOutcome::Written) return outcome;
  loaded.figures->chargeLimit = chargeLimit;
  // Assigned on success alone, so the caller's string keeps its content after a failure.
  json = ReportJson(*loaded.figures);
  return outcome;
}

std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now,
                                      const ChargeLimitNow& chargeLimit) {
  std::string json;
  if (JsonReport(history, now, json, history::Retention{}.minuteDays, chargeLimit) != ReportOutcome::Written)
    return std::nullopt;
  return json;
}

}  // namespace report
