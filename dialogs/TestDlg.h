#pragma once
// The diagnostic test dialog: the active plan, direct plan switching and a
// counter reader.

#include "platform/Guid.h"
#include "platform/proc/PerformanceCounters.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

class QLineEdit;

// Runs the test dialog modally over `owner`.
void RunTestDialog(QWidget* owner);

// "%s ( %s )" of the plan's name ("不明な電源プラン" for none of the three)
// and the GUID text; without a readable active scheme, the unknown name
// with "取得できません".
QString ActivePlanText(const std::optional<GUID>& active);

// The counter value's text when no value comes: the path could not be
// added, or the counter gave no value.
QString CounterAddFailureText(platform::PDH_STATUS status);
QString CounterValueFailureText(platform::PDH_STATUS status);
// "%f" of the value.
QString CounterValueText(double value);

class CTestDlg final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kSampleIntervalMs = 1000;
  // After a switch the plan text is read again until it shows the plan
  // switched to, for at most this long: the switch completes on its own.
  static constexpr int kPlanFollowUpMs = 100;
  static constexpr int kPlanFollowUpCount = 30;

  explicit CTestDlg(QWidget* owner);
  ~CTestDlg() override;

  void OnCommand(int id);
  void OnBnClickedPowerSaver();
  void OnBnClickedBalanced();
  void OnBnClickedHighPerformance();
  void OnBnClickedCheckPlan();
  void OnBnClickedBrowseCounter();
  void OnBnClickedCounterValue();

  // Fills the plan text (IDC_ACTIVE_PLAN); returns the active scheme when it
  // could be read.
  std::optional<GUID> ShowActivePlan();
  // Starts reading the path of IDC_COUNTER_PATH into IDC_COUNTER_VALUE: the
  // second sample is taken a second later while the dialog keeps running. A
  // new read drops one still waiting.
  void ShowCounterValue();
  bool CounterReadPending() const { return m_pendingQuery.has_value(); }

  QLineEdit* m_editPlan = nullptr;
  GUID m_guidPowerSaver;
  GUID m_guidBalanced;
  GUID m_guidHighPerformance;
  QLineEdit* m_editCounterPath = nullptr;
  QLineEdit* m_editCounterValue = nullptr;

 private:
  void DoDataExchange();
  bool OnInitDialog();
  void SwitchPlan(const GUID& plan);
  void FollowActivePlan(std::optional<GUID> awaited);
  void OnPlanFollowUp();
  void FinishCounterValue(unsigned read, platform::CounterHandle counter);
  void DropPendingRead();

  QTimer m_planFollowUp;
  int m_planFollowUpLeft = 0;
  std::optional<GUID> m_awaitedPlan;
  std::optional<platform::QueryHandle> m_pendingQuery;
  unsigned m_readNumber = 0;
};
