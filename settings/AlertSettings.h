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

// Each absent key takes its default; without a file nothing changes. The
// levels are bounded as above, and a value not understood is told on
// standard error (settings/SettingsCheck.h).
void LoadAlertSettings(const SettingsFile& file, AlertSettings& settings);
void LoadTraySettings(const SettingsFile& file, TraySettings& settings);
