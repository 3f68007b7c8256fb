/*
 * Fills the alert and tray settings from the settings file, one typed read per key, falling back
 * on the structs' member initialisers.
 */
#include "settings/AlertSettings.h"

#include "settings/SettingsFile.h"

void LoadAlertSettings(const SettingsFile& file, AlertSettings& settings) {
  using namespace SettingsKeys;
  // Defaults come from a fresh object, so a reload does not keep the old value of a removed key.
  const AlertSettings defaults;
  file.ReadInt(kAlerts, kLowBatteryPercent, defaults.LowBatteryPercent, settings.LowBatteryPercent);
  file.ReadInt(kAlerts, kCriticalBatteryPercent, defaults.CriticalBatteryPercent, settings.CriticalBatteryPercent);
  file.ReadBool(kAlerts, kChargeLimitNotify, defaults.ChargeLimitNotify, settings.ChargeLimitNotify);
  file.ReadInt(kAlerts, kDeviceLowPercent, defaults.DeviceLowPercent, settings.DeviceLowPercent);
}

void LoadTraySettings(const SettingsFile& file, TraySettings& settings) {
  file.ReadBool(SettingsKeys::kTray, SettingsKeys::kChargeIcon, TraySettings{}.ChargeIcon, settings.ChargeIcon);
}
