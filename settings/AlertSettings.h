#pragma once
// Settings of the battery alerts and of the tray icon, each in a section of
// its own beside the original ones, read once at start-up. A percentage of 0
// turns its alert off: no charge falls below it.

#include <functional>
#include <string>

class SettingsFile;

namespace SettingsKeys {

inline constexpr char kAlerts[] = "ALERTS";
inline constexpr char kLowBatteryPercent[] = "LowBatteryPercent";
inline constexpr char kCriticalBatteryPercent[] = "CriticalBatteryPercent";
inline constexpr char kChargeLimitNotify[] = "ChargeLimitNotify";
inline constexpr char kDeviceLowPercent[] = "DeviceLowPercent";
inline constexpr char kCriticalAction[] = "CriticalAction";
inline constexpr char kCriticalActionSeconds[] = "CriticalActionSeconds";

inline constexpr char kTray[] = "TRAY";
inline constexpr char kChargeIcon[] = "ChargeIcon";

}  // namespace SettingsKeys

struct AlertSettings {
  int LowBatteryPercent = 10;
  int CriticalBatteryPercent = 5;
  bool ChargeLimitNotify = true;
  // A peripheral's battery (mouse, headset, ...) below this is announced.
  int DeviceLowPercent = 10;

  bool operator==(const AlertSettings&) const = default;
};

struct TraySettings {
  // The tray icon shows the charge; off, it is the fixed cell icon.
  bool ChargeIcon = true;

  bool operator==(const TraySettings&) const = default;
};

// The highest level an alert takes: above it a "low" battery is half full.
inline constexpr int kMostAlertPercent = 50;

// A value taken otherwise than read: its key, the value used and why.
using SettingCorrection = std::function<void(const char* key, int used, const std::string& why)>;

// The levels as the alerts take them: each per cent within 0-50, and the
// critical level no higher than the low one while that is on (with the low
// alert off, the critical one keeps its own level). `correct` hears of each
// change.
AlertSettings BoundedAlertSettings(AlertSettings read, const SettingCorrection& correct = {});

// What the gadget does once the charge has stayed below the critical level
// on battery for the delay ([ALERTS] CriticalAction, stored as its number).
enum class CriticalAction : int { Nothing = 0, Sleep = 1, Hibernate = 2, ShutDown = 3 };
inline constexpr int kCriticalActionCount = 4;

struct CriticalActionSettings {
  CriticalAction Action = CriticalAction::Nothing;
  // Between the critical alert, which says what will happen, and the action.
  int DelaySeconds = 60;

  bool operator==(const CriticalActionSettings&) const = default;
};
// The delays a user may set: time enough to reach for the charger, short
// enough for the battery to last.
inline constexpr int kShortestCriticalDelaySeconds = 10;
inline constexpr int kLongestCriticalDelaySeconds = 900;

// Each absent key takes its default; without a file nothing changes. The
// levels are bounded as above, and a value not understood is told on
// standard error (settings/SettingsCheck.h).
void LoadAlertSettings(const SettingsFile& file, AlertSettings& settings);
void LoadTraySettings(const SettingsFile& file, TraySettings& settings);
// An action or delay out of range reads as its default, and is told: a file
// edited by hand never makes the machine go down sooner, or otherwise, than
// asked.
void LoadCriticalActionSettings(const SettingsFile& file, CriticalActionSettings& settings);

// Each key of the section written, changed or not.
void SaveAlertSettings(const SettingsFile& file, const AlertSettings& settings);
void SaveTraySettings(const SettingsFile& file, const TraySettings& settings);
void SaveCriticalActionSettings(const SettingsFile& file, const CriticalActionSettings& settings);
