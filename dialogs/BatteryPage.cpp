/*
 * Runs a settings page for battery history, alerts, the critical action and the tray icon,
 * together with a live switch for the charge limit. The stored settings are loaded into the
 * controls, and on Apply the typed texts are checked, merged with the other choices, saved and
 * handed to a callback. The charge limit takes a separate path: it is never part of the saved
 * settings, takes effect on click, and is redrawn from the UPower devices by a timer. Switch
 * requests are answered later through callbacks, so a pending count, a note and an expected state
 * carry the progress between redraws.
 */
#include "dialogs/BatteryPage.h"

#include "battery/ChargeLimit.h"
#include "platform/Clock.h"
#include "resources/BatteryTemplate.h"
#include "settings/SettingsFile.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

BatteryPageSettings LoadBatteryPageSettings(const SettingsFile& file) {
  BatteryPageSettings settings;
  settings.History = history::LoadHistorySettings(file);
  LoadAlertSettings(file, settings.Alerts);
  LoadTraySettings(file, settings.Tray);
  LoadCriticalActionSettings(file, settings.Critical);
  return settings;
}

void SaveBatteryPageSettings(const SettingsFile& file, const BatteryPageSettings& settings) {
  history::SaveHistorySettings(file, settings.History);
  SaveAlertSettings(file, settings.Alerts);
  SaveCriticalActionSettings(file, settings.Critical);
  SaveTraySettings(file, settings.Tray);
}

namespace dialogs {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Lumivex", text); }

// Digits only, as many as any of the page's numbers may have.
constexpr int kMostDigits = 6;

// Signs, inner spaces and full-width digits are refused; outer spaces are trimmed and leading
// zeros accepted, so " 007 " gives 7. The digit limit keeps the result at 999999 or less, so the
// multiplication cannot overflow an int.
std::optional<int> WholeNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > kMostDigits) return std::nullopt;
  int value = 0;
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

// Text that is no number and a number out of range give the same empty result, so one message
// naming the bounds serves both.
std::optional<int> InRange(const QString& text, int lowest, int highest) {
  const std::optional<int> value = WholeNumber(text);
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

// Empty settings are what marks a failure; the field is the control Check moves the focus to.
BatteryCheck Wrong(int field, QString message) { return {std::nullopt, std::move(message), field}; }

}  // namespace

// The settings come by value with the check boxes and the action already in them, and only the
// typed numbers are replaced here. The checks run in a fixed order and stop at the first failure,
// so one message is reported at a time.
BatteryCheck CheckBatteryTexts(const BatteryTexts& texts, BatteryPageSettings settings) {
  const QString daysWrong = Tr(QT_TRANSLATE_NOOP("Lumivex", "記録の日数は %1〜%2 の数で入力してください"))
                                .arg(history::kFewestDays)
                                .arg(history::kMostDays);
  const std::optional<int> minuteDays = InRange(texts.minuteDays, history::kFewestDays, history::kMostDays);
  if (!minuteDays) return Wrong(IDC_MINUTE_DAYS, daysWrong);
  const std::optional<int> hourDays = InRange(texts.hourDays, history::kFewestDays, history::kMostDays);
  if (!hourDays) return Wrong(IDC_HOUR_DAYS, daysWrong);
  // Equal counts pass. The hour field gets the blame, although raising it or lowering the minute
  // days would both cure the conflict.
  if (*hourDays < *minuteDays)
    return Wrong(IDC_HOUR_DAYS, Tr(QT_TRANSLATE_NOOP("Lumivex", "1時間毎の日数は 1分毎の日数以上にしてください")));

  const QString levelWrong =
      Tr(QT_TRANSLATE_NOOP("Lumivex", "警告の残量は %1〜%2 の数で入力してください")).arg(0).arg(kMostAlertPercent);
  const std::optional<int> low = InRange(texts.lowPercent, 0, kMostAlertPercent);
  if (!low) return Wrong(IDC_LOW_PERCENT, levelWrong);
  const std::optional<int> critical = InRange(texts.criticalPercent, 0, kMostAlertPercent);
  if (!critical) return Wrong(IDC_CRITICAL_PERCENT, levelWrong);
  const std::optional<int> device = InRange(texts.deviceLowPercent, 0, kMostAlertPercent);
  if (!device) return Wrong(IDC_DEVICE_LOW_PERCENT, levelWrong);
  // All three levels have to be in place before the comparison below, because it bounds the alert
  // settings as a whole: any value the bounding would alter shows up as a difference and is
  // refused.
  settings.Alerts.LowBatteryPercent = *low;
  settings.Alerts.CriticalBatteryPercent = *critical;
  settings.Alerts.DeviceLowPercent = *device;
  // The bounds the settings file's reading keeps: the page refuses what the
  // alerts would take otherwise, and takes every value the file may hold.
  if (BoundedAlertSettings(settings.Alerts) != settings.Alerts)
    return Wrong(IDC_CRITICAL_PERCENT,
                 Tr(QT_TRANSLATE_NOOP("Lumivex", "「わずか」は「少ない」以下にしてください（0 で通知しません）")));

  const std::optional<int> seconds =
      InRange(texts.criticalSeconds, kShortestCriticalDelaySeconds, kLongestCriticalDelaySeconds);
  if (!seconds)
    return Wrong(IDC_CRITICAL_ACTION_SECONDS, Tr(QT_TRANSLATE_NOOP("Lumivex", "秒数は %1〜%2 の数で入力してください"))
                                                  .arg(kShortestCriticalDelaySeconds)
                                                  .arg(kLongestCriticalDelaySeconds));

  settings.History.Keep = {*minuteDays, *hourDays};
  settings.Critical.DelaySeconds = *seconds;
  // The empty message matters too: Check passes it on to ShowMessage, which clears an earlier
  // error.
  return {settings, QString(), 0};
}

// There is no default case, so a compiler can warn when a new note lacks a text. None gives an
// empty line.
QString LimitNoteText(LimitNote note) {
  switch (note) {
    case LimitNote::Unavailable: return Tr(QT_TRANSLATE_NOOP("Lumivex", "このバッテリーまたはシステムでは使えません"));
    case LimitNote::Switching: return Tr(QT_TRANSLATE_NOOP("Lumivex", "切り換えています…"));
    case LimitNote::Refused: return Tr(QT_TRANSLATE_NOOP("Lumivex", "許可されなかったため、そのままです"));
    case LimitNote::Failed: return Tr(QT_TRANSLATE_NOOP("Lumivex", "切り換えられませんでした"));
    case LimitNote::None: break;
  }
  return {};
}

}  // namespace dialogs

namespace {

using dialogs::LimitNote;

// The action list's items, in the order of CriticalAction.
constexpr const char* kActionItems[] = {
    QT_TRANSLATE_NOOP("Lumivex", "なにもしない"),
    QT_TRANSLATE_NOOP("Lumivex", "スリープ"),
    QT_TRANSLATE_NOOP("Lumivex", "休止状態"),
    QT_TRANSLATE_NOOP("Lumivex", "シャットダウン"),
};
// The combo box index is cast to CriticalAction and back, so each value needs its item. This
// catches a missing item but not a wrong order.
static_assert(std::size(kActionItems) == kCriticalActionCount);

// What a screen reader says for the fields whose meaning a label beside
// them carries.
struct FieldName {
  int id;
  const char* name;
};
// QT_TRANSLATE_NOOP only marks the texts for the translation tools; they are translated when
// OnInitDialog sets them.
constexpr FieldName kFieldNames[] = {
    {IDC_MINUTE_DAYS, QT_TRANSLATE_NOOP("Lumivex", "1分毎の記録を残す日数")},
    {IDC_HOUR_DAYS, QT_TRANSLATE_NOOP("Lumivex", "1時間毎の記録を残す日数")},
    {IDC_LOW_PERCENT, QT_TRANSLATE_NOOP("Lumivex", "残量が少ない時に警告する残量（％）")},
    {IDC_CRITICAL_PERCENT, QT_TRANSLATE_NOOP("Lumivex", "残量がわずかな時に警告する残量（％）")},
    {IDC_DEVICE_LOW_PERCENT, QT_TRANSLATE_NOOP("Lumivex", "周辺機器の残量を警告する残量（％）")},
    {IDC_CRITICAL_ACTION, QT_TRANSLATE_NOOP("Lumivex", "残量がわずかな時の動作")},
    {IDC_CRITICAL_ACTION_SECONDS, QT_TRANSLATE_NOOP("Lumivex", "動作までの秒数")},
    {IDC_CHARGE_LIMIT_STATE, QT_TRANSLATE_NOOP("Lumivex", "充電の上限の状態")},
    {IDC_BATTERY_MESSAGE, QT_TRANSLATE_NOOP("Lumivex", "入力の誤り")},
};

// The function of the same name above is local to the dialogs namespace and cannot be seen from
// here.
QString Tr(const char* text) { return QCoreApplication::translate("Lumivex", text); }

void ShowNumber(QLineEdit* edit, int value) {
  if (edit != nullptr) edit->setText(QString::number(value));
}

// A control that is absent reads as empty text, which the number checks refuse.
QString TextOf(const QLineEdit* edit) { return edit != nullptr ? edit->text() : QString(); }

void ShowCheck(QCheckBox* box, bool value) {
  if (box != nullptr) box->setChecked(value);
}

bool CheckOf(const QCheckBox* box) { return box != nullptr && box->isChecked(); }

// The worse of two outcomes: a refusal says more than a failure.
platform::SwitchOutcome Worse(platform::SwitchOutcome a, platform::SwitchOutcome b) {
  // Done ranks 0, Failed 1 and Refused 2, so Failed with Refused gives Refused, and Done results
  // only when both are Done.
  const auto rank = [](platform::SwitchOutcome o) {
    switch (o) {
      case platform::SwitchOutcome::Refused: return 2;
      case platform::SwitchOutcome::Failed: return 1;
      case platform::SwitchOutcome::Done: break;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

// A monotonic clock, so setting the system time neither stretches nor cuts short the wait for a
// switched limit.
qint64 NowMs() { return platform::MonotonicNowMs(); }

}  // namespace

CPropertyBattery::CPropertyBattery(const SettingsFile& file, Applied applied)
    : CPropertyPage(kBatteryTemplate, kBatteryControls), m_file(file), m_applied(std::move(applied)) {}

CPropertyBattery::~CPropertyBattery() = default;

// Ties the control ids to the member pointers. The rest of the page tests these for null before
// using them.
void CPropertyBattery::DoDataExchange() {
  DDX_Control(IDC_HISTORY_RECORDING, m_recording);
  DDX_Control(IDC_MINUTE_DAYS, m_minuteDays);
  DDX_Control(IDC_HOUR_DAYS, m_hourDays);
  DDX_Control(IDC_LOW_PERCENT, m_lowPercent);
  DDX_Control(IDC_CRITICAL_PERCENT, m_criticalPercent);
  DDX_Control(IDC_DEVICE_LOW_PERCENT, m_deviceLowPercent);
  DDX_Control(IDC_CRITICAL_ACTION, m_criticalAction);
  DDX_Control(IDC_CRITICAL_ACTION_SECONDS, m_criticalSeconds);
  DDX_Control(IDC_CHARGE_LIMIT_NOTIFY, m_limitNotify);
  DDX_Control(IDC_TRAY_CHARGE_ICON, m_chargeIcon);
  DDX_Control(IDC_CHARGE_LIMIT, m_chargeLimit);
  DDX_Control(IDC_CHARGE_LIMIT_STATE, m_limitState);
  DDX_Control(IDC_BATTERY_MESSAGE, m_message);
  DDX_Control(IDC_BATTERY_APPLY, m_apply);
}

bool CPropertyBattery::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const FieldName& field : kFieldNames) {
    if (QWidget* control = Control(field.id)) control->setAccessibleName(Tr(field.name));
  }
  // The items have to be there before Show selects one, since an empty combo box has no index to
  // select.
  if (m_criticalAction != nullptr) {
    for (const char* item : kActionItems) m_criticalAction->addItem(Tr(item));
  }
  if (m_message != nullptr) {
    m_message->setWordWrap(true);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    m_message->setPalette(palette);
  }
  if (m_apply != nullptr) QObject::connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
  // clicked is sent for the user's clicks and not for setChecked. With toggled, a redraw in
  // ShowChargeLimit could start a switch by itself.
  if (m_chargeLimit != nullptr)
    QObject::connect(m_chargeLimit, &QCheckBox::clicked, this, [this](bool on) { SwitchChargeLimit(on); });
  m_settings = LoadBatteryPageSettings(m_file);
  Show(m_settings);
  // The page is the timer's parent and deletes it, so no redraw comes after the page is gone.
  m_limitRefresh = new QTimer(this);
  QObject::connect(m_limitRefresh, &QTimer::timeout, this, [this] { ShowChargeLimit(); });
  m_limitRefresh->start(kLimitRefreshMs);
  // Called directly as well, because the timer first fires only after a full interval.
  ShowChargeLimit();
  return true;
}

// The charge limit box is left out, as its state comes from the devices and not from the settings.
void CPropertyBattery::Show(const BatteryPageSettings& s) {
  ShowCheck(m_recording, s.History.Recording);
  ShowNumber(m_minuteDays, s.History.Keep.minuteDays);
  ShowNumber(m_hourDays, s.History.Keep.hourDays);
  ShowNumber(m_lowPercent, s.Alerts.LowBatteryPercent);
  ShowNumber(m_criticalPercent, s.Alerts.CriticalBatteryPercent);
  ShowNumber(m_deviceLowPercent, s.Alerts.DeviceLowPercent);
  if (m_criticalAction != nullptr) m_criticalAction->setCurrentIndex(static_cast<int>(s.Critical.Action));
  ShowNumber(m_criticalSeconds, s.Critical.DelaySeconds);
  ShowCheck(m_limitNotify, s.Alerts.ChargeLimitNotify);
  ShowCheck(m_chargeIcon, s.Tray.ChargeIcon);
}

// The page's choices over what was loaded; the typed numbers come from the
// check.
BatteryPageSettings CPropertyBattery::Shown() const {
  // Starting from the loaded settings carries over whatever has no control on this page.
  BatteryPageSettings s = m_settings;
  s.History.Recording = CheckOf(m_recording);
  s.Alerts.ChargeLimitNotify = CheckOf(m_limitNotify);
  s.Tray.ChargeIcon = CheckOf(m_chargeIcon);
  const int action = m_criticalAction != nullptr ? m_criticalAction->currentIndex() : 0;
  // With nothing selected the index is -1, and the loaded action is kept.
  if (action >= 0 && action < kCriticalActionCount) s.Critical.Action = static_cast<CriticalAction>(action);
  return s;
}

dialogs::BatteryTexts CPropertyBattery::Texts() const {
  // Filled by position, so the order here must follow the members of BatteryTexts.
  return {TextOf(m_minuteDays),      TextOf(m_hourDays),         TextOf(m_lowPercent),
          TextOf(m_criticalPercent), TextOf(m_deviceLowPercent), TextOf(m_criticalSeconds)};
}

// Validates without saving anything. With a null pointer the caller learns only whether the texts
// pass, as OnKillActive does; otherwise the merged settings are written to it, and on failure it
// is left untouched.
bool CPropertyBattery::Check(BatteryPageSettings* checked) {
  const dialogs::BatteryCheck result = dialogs::CheckBatteryTexts(Texts(), Shown());
  if (!result.settings) {
    if (auto* field = qobject_cast<QLineEdit*>(Control(result.field))) {
      // The focus moves before ShowMessage runs, because that attaches the message to whichever
      // field has the focus.
      field->setFocus();
      field->selectAll();
    }
  }
  ShowMessage(result.message);
  if (!result.settings) return false;
  if (checked != nullptr) *checked = *result.settings;
  return true;
}

// The descriptions of all the page's direct line edits are cleared first, so an error that has
// been corrected does not stay on the field it belonged to. An empty message therefore removes the
// visible text and the spoken one alike.
void CPropertyBattery::ShowMessage(const QString& message) {
  if (m_message == nullptr) return;
  m_message->setText(message);
  // Read out with the field it is about, which has the focus.
  for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) edit->setAccessibleDescription({});
  if (auto* focused = qobject_cast<QLineEdit*>(focusWidget())) focused->setAccessibleDescription(message);
}

bool CPropertyBattery::OnKillActive() { return Check(nullptr); }

void CPropertyBattery::Apply() {
  BatteryPageSettings checked;
  if (!Check(&checked)) return;
  // Kept as the new base, so the next Shown starts from what was applied. The file is written
  // before the callback runs, so a listener that reads it finds the new values.
  m_settings = checked;
  SaveBatteryPageSettings(m_file, m_settings);
  if (m_applied) m_applied(m_settings);
}

void CPropertyBattery::OnOK() { Apply(); }

// Redraws the box, its caption and the note from the devices' current state and the progress of a
// switch. It runs on every timer tick and around each switch, so it must not start a switch
// itself.
void CPropertyBattery::ShowChargeLimit() {
  if (m_chargeLimit == nullptr) return;
  // No kernel batteries are passed, so only a limit UPower can switch is considered here.
  const ChargeLimitNow limit = ChargeLimitOf(platform::Service<platform::PowerDevices>::Get().Devices(), {});
  QString caption = Tr(QT_TRANSLATE_NOOP("Lumivex", "充電を上限で止める"));
  if (limit.Switchable() && limit.end) caption += QStringLiteral(" (%1)").arg(ChargeLimitRangeText(limit));
  m_chargeLimit->setText(caption);
  LimitNote note = m_limitNote;
  // A running switch comes before unavailability, so devices that drop out of the list for a
  // moment do not replace the progress note or discard the last result.
  if (m_switchesPending > 0) {
    note = LimitNote::Switching;
  } else if (!limit.Switchable()) {
    // How an earlier switch went no longer matters.
    m_limitNote = LimitNote::None;
    note = LimitNote::Unavailable;
  }
  m_chargeLimit->setEnabled(limit.Switchable() && m_switchesPending == 0);
  bool on = limit.Switchable() && limit.on;
  // After a successful switch the devices may still report the old state. The expected one is
  // shown until the report agrees or the time is up; from then on the report counts again.
  // Switched on but still reported off, the box stays checked in the meantime and does not
  // flicker.
  if (m_limitExpected) {
    if (*m_limitExpected == on || NowMs() > m_limitExpectedUntilMs) m_limitExpected.reset();
    else on = *m_limitExpected;
  }
  // While requests are pending the box keeps the state the user clicked.
  if (m_switchesPending == 0) m_chargeLimit->setChecked(on);
  const QString line = dialogs::LimitNoteText(note);
  if (m_limitState != nullptr) m_limitState->setText(line);
  m_chargeLimit->setAccessibleDescription(line);
}

void CPropertyBattery::SwitchChargeLimit(bool on) {
  // Read afresh, since the devices may have changed after the last redraw.
  const ChargeLimitNow limit = ChargeLimitOf(platform::Service<platform::PowerDevices>::Get().Devices(), {});
  if (!limit.Switchable() || m_switchesPending > 0) {
    // The click has already toggled the box, so the redraw puts it back when there is nothing to
    // switch.
    ShowChargeLimit();
    return;
  }
  // The full count is set before the first request, so an early answer cannot bring it to zero
  // while others are still to be sent. For two devices it goes 2, 1, 0, and only the last answer
  // continues below.
  m_switchesPending = static_cast<int>(limit.switchable.size());
  m_switchOutcome = platform::SwitchOutcome::Done;
  m_limitExpected.reset();
  ShowChargeLimit();
  for (const QString& path : limit.switchable) {
    platform::Service<platform::PowerDevices>::Get().EnableChargeThreshold(
        path, on, this, [this, on](platform::SwitchOutcome outcome) {
          // Folded over all answers: Done followed by Refused is reported as Refused.
          m_switchOutcome = Worse(m_switchOutcome, outcome);
          if (--m_switchesPending > 0) return;
          if (m_switchOutcome == platform::SwitchOutcome::Done) {
            // Expected only when every device agreed; after a mixed result the box follows the
            // reports at once. Both values must be set before OnSwitchAnswered, whose redraw reads
            // them.
            m_limitExpected = on;
            m_limitExpectedUntilMs = NowMs() + kLimitSettleMs;
          }
          OnSwitchAnswered(m_switchOutcome);
        });
  }
}

// Turns the combined outcome into the note. It is stored in a member, so the timer's redraws go on
// showing a refusal or failure until another switch is answered or the limit becomes unavailable.
void CPropertyBattery::OnSwitchAnswered(platform::SwitchOutcome outcome) {
  switch (outcome) {
    case platform::SwitchOutcome::Done: m_limitNote = LimitNote::None; break;
    case platform::SwitchOutcome::Refused: m_limitNote = LimitNote::Refused; break;
    case platform::SwitchOutcome::Failed: m_limitNote = LimitNote::Failed; break;
  }
  ShowChargeLimit();
}
