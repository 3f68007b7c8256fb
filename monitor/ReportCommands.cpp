// The title menu's battery report: written on a thread of its own (a year
// of history takes a moment to read), then opened in the desktop's browser.

#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "monitor/LumivexDlg.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "report/ReportHtml.h"
#include "report/ReportWriter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

void CLumivexDlg::OnMenuBatteryReport() {
  // One at a time: a second choice while the first is written opens that one.
  if (m_reportTask.Started() || m_model.Ini().StateDirectory.empty()) return;
  const std::filesystem::path state(m_model.Ini().StateDirectory);
  const std::filesystem::path history = state / history::kHistoryFileName;
  const std::filesystem::path out = state / report::kReportFileName;
  const std::int64_t now = platform::Now();
  const int minuteDays = history::LoadHistorySettings(m_model.Ini()).Keep.minuteDays;
  const ChargeLimitNow limit = m_model.ChargeLimit();
  const int critical = m_model.Alerts().CriticalBatteryPercent;
  // Waited for at the end: it takes a moment, and cut short it would leave
  // its temporary file behind.
  m_reportTask = platform::RunInBackground(
      platform::AtExit::Wait(), this,
      [history, out, now, minuteDays, limit, critical] {
        return report::WriteHtmlReport(history, out, now, minuteDays, limit, critical);
      },
      [this, out](report::ReportOutcome outcome) {
        m_reportTask.Finish();
        OnBatteryReportWritten(static_cast<int>(outcome), QString::fromStdString(out.string()));
      });
}

void CLumivexDlg::OnBatteryReportWritten(int outcome, const QString& path) {
  switch (static_cast<report::ReportOutcome>(outcome)) {
    case report::ReportOutcome::Written:
      // Written all the same: where it is, for a desktop without a browser.
      if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Notify.ShowBalloon(
            QCoreApplication::translate("Lumivex", "ブラウザーを起動できませんでした。レポートは %1 にあります")
                .arg(path));
      break;
    case report::ReportOutcome::NoHistory:
      Notify.ShowBalloon(
          QCoreApplication::translate("Lumivex", "バッテリーの記録がまだないため、レポートを作れません"));
      break;
    case report::ReportOutcome::Unreadable:
      Notify.ShowBalloon(
          QCoreApplication::translate("Lumivex", "バッテリーの記録を読めないため、レポートを作れません"));
      break;
    case report::ReportOutcome::Foreign:
      Notify.ShowBalloon(QCoreApplication::translate(
          "Lumivex", "バッテリーの記録にガジェットのものでないオブジェクトがあるため、読みませんでした"));
      break;
    case report::ReportOutcome::TooLarge:
      Notify.ShowBalloon(
          QCoreApplication::translate("Lumivex", "バッテリーの記録が大きすぎるため、レポートを作れません"));
      break;
    case report::ReportOutcome::OutputIsLink:
    case report::ReportOutcome::WriteFailed: break;
  }
}

void CLumivexDlg::FinishBatteryReport() { m_reportTask.Finish(); }
