#include "app/ReportCommand.h"

#include "history/HistoryStore.h"
#include "language/Language.h"
#include "platform/Clock.h"
#include "report/ReportHtml.h"
#include "report/ReportWriter.h"
#include "settings/AlertSettings.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <filesystem>

int RunBatteryReport(int argc, char** argv, const StartRequest& request) {
  // A core application only, for the translation: no display is needed.
  QCoreApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  language::Use(language::LanguageFor(QLocale::system().uiLanguages()));
  const SettingsFile files;
  AlertSettings alerts;
  LoadAlertSettings(files, alerts);
  const std::filesystem::path state(files.StateDirectory);
  const std::filesystem::path history = state / history::kHistoryFileName;
  const std::int64_t now = platform::Now();
  if (request.reportJson) {
    const std::optional<std::string> json = report::JsonReport(history, now, alerts.CriticalBatteryPercent);
    if (!json) {
      std::fprintf(stderr, "lumivex: no battery history yet (%s)\n", history.c_str());
      return 1;
    }
    std::fputs(json->c_str(), stdout);
    return 0;
  }
  std::error_code ec;
  std::filesystem::path out = request.reportFile.empty() ? state / report::kReportFileName
                                                         : std::filesystem::path(request.reportFile);
  out = std::filesystem::absolute(out, ec);
  switch (report::WriteHtmlReport(history, out, now, alerts.CriticalBatteryPercent)) {
    case report::ReportOutcome::Written: std::printf("%s\n", out.c_str()); return 0;
    case report::ReportOutcome::NoHistory:
      std::fprintf(stderr, "lumivex: no battery history yet (%s)\n", history.c_str());
      return 1;
    case report::ReportOutcome::WriteFailed: break;
  }
  std::fprintf(stderr, "lumivex: cannot write %s\n", out.c_str());
  return 1;
}
