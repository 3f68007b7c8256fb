#include "app/ReportCommand.h"

#include "history/HistoryStore.h"
#include "language/Language.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"
#include "report/Metrics.h"
#include "report/ReportHtml.h"
#include "report/ReportWriter.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <filesystem>

namespace {

void SayNoHistory(const std::filesystem::path& history) {
  std::fprintf(stderr, "lumivex: no battery history yet (%s)\n", history.c_str());
}

std::filesystem::path HistoryPath() {
  const SettingsFile files;
  return std::filesystem::path(files.StateDirectory) / history::kHistoryFileName;
}

}  // namespace

int RunBatteryReport(int argc, char** argv, const StartRequest& request) {
  // A core application only, for the translation: no display is needed.
  QCoreApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  language::Use(language::LanguageFor(QLocale::system().uiLanguages()));
  const std::filesystem::path history = HistoryPath();
  const std::filesystem::path state = history.parent_path();
  const std::int64_t now = platform::Now();
  if (request.reportJson) {
    const std::optional<std::string> json = report::JsonReport(history, now);
    if (!json) {
      SayNoHistory(history);
      return 1;
    }
    std::fputs(json->c_str(), stdout);
    return 0;
  }
  std::error_code ec;
  std::filesystem::path out = request.reportFile.empty() ? state / report::kReportFileName
                                                         : std::filesystem::path(request.reportFile);
  out = std::filesystem::absolute(out, ec);
  switch (report::WriteHtmlReport(history, out, now)) {
    case report::ReportOutcome::Written: std::printf("%s\n", out.c_str()); return 0;
    case report::ReportOutcome::NoHistory: SayNoHistory(history); return 1;
    case report::ReportOutcome::WriteFailed: break;
  }
  std::fprintf(stderr, "lumivex: cannot write %s\n", out.c_str());
  return 1;
}

int RunMetrics(const StartRequest& request) {
  const std::filesystem::path history = HistoryPath();
  const std::optional<report::MetricFigures> figures = report::LoadMetricFigures(history, platform::Now());
  if (!figures) {
    SayNoHistory(history);
    return 1;
  }
  const std::string text = report::MetricsText(*figures);
  if (request.metricsFile.empty()) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::error_code ec;
  const std::filesystem::path out = std::filesystem::absolute(request.metricsFile, ec);
  if (platform::ReplaceFileAtomically(out, text)) return 0;
  std::fprintf(stderr, "lumivex: cannot write %s\n", out.c_str());
  return 1;
}
