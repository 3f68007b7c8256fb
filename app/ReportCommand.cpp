/*
 * Runs the two commands that work from the battery history and then end, without a window. Both
 * take the history's path and the settings that go with it from TheHistory, hand them to the
 * report functions, and let Say turn the outcome into an exit status. Results, or the path of the
 * page written, go to standard output and failures to standard error, so the output can be piped.
 */
#include "app/ReportCommand.h"

#include "battery/BatteryDevice.h"
#include "battery/ChargeLimit.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "language/Language.h"
#include "platform/Clock.h"
#include "report/Metrics.h"
#include "report/ReportHtml.h"
#include "report/ReportWriter.h"
#include "settings/AlertSettings.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <filesystem>

namespace {

// The line on standard error for an outcome that made no report; nothing
// for a report made.
const char* Failure(report::ReportOutcome outcome) {
  // Each text holds exactly one %s, which Say fills with a path. With no default label, compilers
  // can warn about an enumerator without a case; the return after the switch serves a value
  // outside the enumeration.
  switch (outcome) {
    case report::ReportOutcome::Written: return nullptr;
    case report::ReportOutcome::NoHistory: return "no battery history yet (%s)";
    case report::ReportOutcome::Unreadable: return "cannot read the battery history (%s)";
    case report::ReportOutcome::Foreign:
      return "the battery history holds objects that are not its own (a trigger, a view or another table); "
             "not read (%s)";
    case report::ReportOutcome::TooLarge:
      return "the battery history takes more time or memory than a report may; not read (%s)";
    case report::ReportOutcome::OutputIsLink: return "%s is a symbolic link; not written";
    case report::ReportOutcome::WriteFailed: return "cannot write %s";
  }
  return "cannot write %s";
}

int Say(report::ReportOutcome outcome, const std::filesystem::path& history, const std::filesystem::path& out) {
  const char* failure = Failure(outcome);
  if (failure == nullptr) return 0;
  // These two outcomes concern the file to be written, the other failures the history: WriteFailed
  // with /tmp/r.html prints "lumivex: cannot write /tmp/r.html".
  const bool aboutOut = outcome == report::ReportOutcome::OutputIsLink || outcome == report::ReportOutcome::WriteFailed;
  std::fputs("lumivex: ", stderr);
  std::fprintf(stderr, failure, (aboutOut ? out : history).c_str());
  std::fputc('\n', stderr);
  return 1;
}

// The history file, the minute samples' retention and the critical level
// the time to empty runs to, as the settings have them.
struct HistoryFile {
  std::filesystem::path path;
  int minuteDays = 0;
  int criticalPercent = 0;
};

HistoryFile TheHistory() {
  const SettingsFile files;
  AlertSettings alerts;
  LoadAlertSettings(files, alerts);
  // The order has to follow the members of HistoryFile, and both callers unpack the result by
  // position as well.
  return {std::filesystem::path(files.StateDirectory) / history::kHistoryFileName,
          history::LoadHistorySettings(files).Keep.minuteDays, alerts.CriticalBatteryPercent};
}

}  // namespace

int RunBatteryReport(int argc, char** argv, const StartRequest& request) {
  // A core application only, for the translation: no display is needed.
  QCoreApplication application(argc, argv);
  // Has to come after the application object, which on Unix sets the user's locale; a decimal
  // comma such as 3,5 would not be valid in JSON.
  std::setlocale(LC_NUMERIC, "C");
  language::Use(language::LanguageFor(QLocale::system().uiLanguages()));
  const auto [history, minuteDays, critical] = TheHistory();
  const std::int64_t now = platform::Now();
  // Without a gadget running, the kernel's word alone: asking UPower would
  // wait on the bus.
  const BatteryDevice batteries(nullptr);
  const ChargeLimitNow limit = ChargeLimitOf({}, batteries.ReadDetails(batteries.FindAll()));
  if (request.reportJson) {
    std::string json;
    const report::ReportOutcome outcome = report::JsonReport(history, now, json, minuteDays, limit, critical);
    if (outcome == report::ReportOutcome::Written) std::fputs(json.c_str(), stdout);
    // The JSON goes to standard output, so there is no output path to name.
    return Say(outcome, history, {});
  }
  std::error_code ec;
  // Without a FILE the page goes into the folder that holds the history file.
  std::filesystem::path out = request.reportFile.empty() ? history.parent_path() / report::kReportFileName
                                                         : std::filesystem::path(request.reportFile);
  // Made absolute so that the path printed below holds from any folder: r.html given in /srv
  // becomes /srv/r.html.
  out = std::filesystem::absolute(out, ec);
  const report::ReportOutcome outcome = report::WriteHtmlReport(history, out, now, minuteDays, limit, critical);
  if (outcome == report::ReportOutcome::Written) std::printf("%s\n", out.c_str());
  return Say(outcome, history, out);
}

int RunMetrics(const StartRequest& request) {
  const auto [history, minuteDays, critical] = TheHistory();
  std::error_code ec;
  // An empty path stands for standard output from here on.
  const std::filesystem::path out = request.metricsFile.empty() ? std::filesystem::path()
                                                                : std::filesystem::absolute(request.metricsFile, ec);
  const report::LoadedMetrics loaded = report::LoadMetricFigures(history, platform::Now(), minuteDays);
  // The figures are dereferenced only after this check; a failed read ends here, before any output
  // file is touched.
  if (const report::ReportOutcome read = report::OutcomeOfRead(loaded.outcome); read != report::ReportOutcome::Written)
    return Say(read, history, out);
  const std::string text = report::MetricsText(*loaded.figures);
  if (!out.empty()) return Say(report::WriteOutputFile(out, text), history, out);
  std::fputs(text.c_str(), stdout);
  return 0;
}
