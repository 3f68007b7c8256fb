#include "settings/AlertSettings.h"

#include "settings/SettingsFile.h"

void LoadAlertSettings(const SettingsFile& file, AlertSettings& settings) {
  using namespace SettingsKeys;
  const AlertSettings defaults;
  file.ReadInt(kAlerts, kLowBatteryPercent, defaults.LowBatteryPercent, settings.LowBatteryPercent);
  file.ReadInt(kAlerts, kCriticalBatteryPercent, defaults.CriticalBatteryPercent, settings.CriticalBatteryPercent);
  file.ReadBool(kAlerts, kChargeLimitNotify, defaults.ChargeLimitNotify, settings.ChargeLimitNotify);
  file.ReadInt(kAlerts, kDeviceLowPercent, defaults.DeviceLowPercent, settings.DeviceLowPercent);
}

void LoadTraySettings(const SettingsFile& file, TraySettings& settings) {
  file.ReadBool(SettingsKeys::kTray, SettingsKeys::kChargeIcon, TraySettings{}.ChargeIcon, settings.ChargeIcon);
}

void LoadCriticalActionSettings(const SettingsFile& file, CriticalActionSettings& settings) {
  using namespace SettingsKeys;
  const CriticalActionSettings defaults;
  int action = static_cast<int>(defaults.Action);
  file.ReadInt(kAlerts, kCriticalAction, action, action);
  settings.Action = action >= 0 && action < kCriticalActionCount ? static_cast<CriticalAction>(action)
                                                                 : defaults.Action;
  int seconds = defaults.DelaySeconds;
  file.ReadInt(kAlerts, kCriticalActionSeconds, seconds, seconds);
  settings.DelaySeconds = seconds >= kShortestCriticalDelaySeconds && seconds <= kLongestCriticalDelaySeconds
                              ? seconds
                              : defaults.DelaySeconds;
}

void SaveAlertSettings(const SettingsFile& file, const AlertSettings& settings) {
  using namespace SettingsKeys;
  file.WriteInt(kAlerts, kLowBatteryPercent, settings.LowBatteryPercent);
  file.WriteInt(kAlerts, kCriticalBatteryPercent, settings.CriticalBatteryPercent);
  file.WriteBool(kAlerts, kChargeLimitNotify, settings.ChargeLimitNotify);
  file.WriteInt(kAlerts, kDeviceLowPercent, settings.DeviceLowPercent);
}

void SaveTraySettings(const SettingsFile& file, const TraySettings& settings) {
  file.WriteBool(SettingsKeys::kTray, SettingsKeys::kChargeIcon, settings.ChargeIcon);
}

void SaveCriticalActionSettings(const SettingsFile& file, const CriticalActionSettings& settings) {
  using namespace SettingsKeys;
  file.WriteInt(kAlerts, kCriticalAction, static_cast<int>(settings.Action));
  file.WriteInt(kAlerts, kCriticalActionSeconds, settings.DelaySeconds);
}
