// The title menu's battery report: written on a thread of its own (a year
// of history takes a moment to read), then opened in the desktop's browser.

#include "history/HistoryStore.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "report/ReportHtml.h"
#include "report/ReportWriter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <memory>

void CLumivexDlg::OnMenuBatteryReport() {
  // One at a time: a second choice while the first is written opens that one.
  if (m_reportThread != nullptr || m_model.Ini().StateDirectory.empty()) return;
  const std::filesystem::path state(m_model.Ini().StateDirectory);
  const std::filesystem::path history = state / history::kHistoryFileName;
  const std::filesystem::path out = state / report::kReportFileName;
  const std::int64_t now = platform::Now();
  auto outcome = std::make_shared<report::ReportOutcome>(report::ReportOutcome::WriteFailed);
  m_reportThread =
      QThread::create([history, out, now, outcome] { *outcome = report::WriteHtmlReport(history, out, now); });
  connect(m_reportThread, &QThread::finished, this, [this, outcome, out] {
    m_reportThread->deleteLater();
    m_reportThread = nullptr;
    OnBatteryReportWritten(static_cast<int>(*outcome), QString::fromStdString(out.string()));
  });
  m_reportThread->start();
}

void CLumivexDlg::OnBatteryReportWritten(int outcome, const QString& path) {
  switch (static_cast<report::ReportOutcome>(outcome)) {
    case report::ReportOutcome::Written: QDesktopServices::openUrl(QUrl::fromLocalFile(path)); break;
    case report::ReportOutcome::NoHistory:
      Notify.ShowBalloon(
          QCoreApplication::translate("Lumivex", "バッテリーの記録がまだないため、レポートを作れません"));
      break;
    case report::ReportOutcome::WriteFailed: break;
  }
}

void CLumivexDlg::FinishBatteryReport() {
  if (m_reportThread == nullptr) return;
  m_reportThread->wait();
  delete m_reportThread;
  m_reportThread = nullptr;
}
