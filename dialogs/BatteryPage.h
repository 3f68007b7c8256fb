#pragma once
// The battery page, after the four original pages of the settings sheet:
// the history ([HISTORY]), the alerts and the action at the critical level
// ([ALERTS]), the tray icon's charge ([TRAY]) and UPower's charge limit.
//
// Its numbers are typed: OK and the page's Apply check them first, and a
// wrong one is named in the page, its field focused, and nothing written.
// Otherwise they write the page's sections only, each key through the
// settings file's atomic writer, and tell the monitor; Cancel writes
// nothing. The charge limit is no setting of ours but the system's: its
// check box asks UPower at once, and shows what UPower then says.

#include "dialogs/PropertySheet.h"
#include "history/HistorySettings.h"
#include "platform/dbus/UPowerDevices.h"
#include "settings/AlertSettings.h"

#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class SettingsFile;

struct BatteryPageSettings {
  history::HistorySettings History;
  AlertSettings Alerts;
  TraySettings Tray;
  CriticalActionSettings Critical;

  bool operator==(const BatteryPageSettings&) const = default;
};

// Every key of the page's sections, absent ones at their defaults.
BatteryPageSettings LoadBatteryPageSettings(const SettingsFile& file);
// Every key of the page's sections, changed or not; no other section.
void SaveBatteryPageSettings(const SettingsFile& file, const BatteryPageSettings& settings);

namespace dialogs {

// The page's typed fields as they stand.
struct BatteryTexts {
  QString minuteDays;
  QString hourDays;
  QString lowPercent;
  QString criticalPercent;
  QString deviceLowPercent;
  QString criticalSeconds;
};

struct BatteryCheck {
  // The numbers taken into the settings given; nothing when one is wrong.
  std::optional<BatteryPageSettings> settings;
  QString message;  // why not, in one sentence
  int field = 0;    // the control of the first wrong field
};

// Whole numbers only; the levels as the alerts take them from the file
// (BoundedAlertSettings: 0 to 50, 0 turning an alert off, the critical one
// no higher than the low one while that is on); the days within the
// history's range and the hourly ones no fewer than the minute ones; the
// delay within its range. Pure.
BatteryCheck CheckBatteryTexts(const BatteryTexts& texts, BatteryPageSettings settings);

// The charge limit's line under its check box: why it cannot be switched,
// or how the last switch went (empty when it went through).
enum class LimitNote { None, Unavailable, Switching, Refused, Failed };
QString LimitNoteText(LimitNote note);

}  // namespace dialogs

class CPropertyBattery final : public CPropertyPage {
 public:
  using Applied = std::function<void(const BatteryPageSettings&)>;
  // How often the open page looks at what UPower last told (no bus call).
  static constexpr int kLimitRefreshMs = 250;
  // How long a switch that went through shows its new state before UPower's
  // word on the device arrives.
  static constexpr int kLimitSettleMs = 3000;

  CPropertyBattery(const SettingsFile& file, Applied applied);
  ~CPropertyBattery() override;

  bool OnKillActive() override;
  void OnOK() override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;

 private:
  void Show(const BatteryPageSettings& settings);
  BatteryPageSettings Shown() const;
  dialogs::BatteryTexts Texts() const;
  // Checks; writes and tells when right, says why not when wrong.
  bool Check(BatteryPageSettings* checked);
  void Apply();
  void ShowMessage(const QString& message);
  void ShowChargeLimit();
  void SwitchChargeLimit(bool on);
  void OnSwitchAnswered(platform::SwitchOutcome outcome);

  const SettingsFile& m_file;
  Applied m_applied;
  BatteryPageSettings m_settings;

  QCheckBox* m_recording = nullptr;
  QLineEdit* m_minuteDays = nullptr;
  QLineEdit* m_hourDays = nullptr;
  QLineEdit* m_lowPercent = nullptr;
  QLineEdit* m_criticalPercent = nullptr;
  QLineEdit* m_deviceLowPercent = nullptr;
  QComboBox* m_criticalAction = nullptr;
  QLineEdit* m_criticalSeconds = nullptr;
  QCheckBox* m_limitNotify = nullptr;
  QCheckBox* m_chargeIcon = nullptr;
  QCheckBox* m_chargeLimit = nullptr;
  QLabel* m_limitState = nullptr;
  QLabel* m_message = nullptr;
  QPushButton* m_apply = nullptr;

  QTimer* m_limitRefresh = nullptr;
  // Answers still to come of the switch under way, and the worst so far.
  int m_switchesPending = 0;
  platform::SwitchOutcome m_switchOutcome = platform::SwitchOutcome::Done;
  dialogs::LimitNote m_limitNote = dialogs::LimitNote::None;
  // The state a switch that went through asked for, until UPower tells it.
  std::optional<bool> m_limitExpected;
  qint64 m_limitExpectedUntilMs = 0;
};
