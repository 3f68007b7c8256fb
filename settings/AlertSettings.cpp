/*
 * Moves the alert, tray and critical-action settings between the settings file and plain structs,
 * putting out-of-range numbers right on the way in. Each loader reads its keys through a
 * CheckedSection, which tells what was wrong when the loader returns, so corrections have to reach
 * it before then. Alert levels are pulled to the nearest bound, while a critical action or delay
 * out of range falls back to its default. The savers write the values as given, without bounding
 * them.
 */
#include "settings/AlertSettings.h"

#include "settings/SettingsCheck.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <string>

namespace {

const std::string kOutOfBounds = "is out of 0-" + std::to_string(kMostAlertPercent);

// 200 becomes 50 and -3 becomes 0, each with a report; a value in range passes silently. `correct`
// may be empty, and calling an empty std::function throws, hence the test.
int Bounded(const char* key, int value, const SettingCorrection& correct) {
  const int bounded = std::clamp(value, 0, kMostAlertPercent);
  if (bounded != value && correct) correct(key, bounded, kOutOfBounds);
  return bounded;
}

}  // namespace

AlertSettings BoundedAlertSettings(AlertSettings read, const SettingCorrection& correct) {
  using namespace SettingsKeys;
  read.LowBatteryPercent = Bounded(kLowBatteryPercent, read.LowBatteryPercent, correct);
  read.CriticalBatteryPercent = Bounded(kCriticalBatteryPercent, read.CriticalBatteryPercent, correct);
  read.DeviceLowPercent = Bounded(kDeviceLowPercent, read.DeviceLowPercent, correct);
  // Compares the levels after bounding: low 80 and critical 60 are both 50 by now and pass. With
  // low 10 and critical 200, the key is corrected to 50 and then to 10, and CheckedSection keeps
  // the second reason.
  if (read.LowBatteryPercent > 0 && read.CriticalBatteryPercent > read.LowBatteryPercent) {
    read.CriticalBatteryPercent = read.LowBatteryPercent;
    if (correct)
      correct(kCriticalBatteryPercent, read.CriticalBatteryPercent,
              std::string("is above ") + kLowBatteryPercent + "=" + std::to_string(read.LowBatteryPercent));
  }
  return read;
}

void LoadAlertSettings(const SettingsFile& file, AlertSettings& settings) {
  using namespace SettingsKeys;
  // Without a path each key would read as absent and the defaults would overwrite what the caller
  // holds.
  if (file.ResolvePath().empty()) return;
  const AlertSettings defaults;
  settings::CheckedSection section(file, kAlerts);
  AlertSettings read;
  read.LowBatteryPercent = section.Int(kLowBatteryPercent, defaults.LowBatteryPercent);
  read.CriticalBatteryPercent = section.Int(kCriticalBatteryPercent, defaults.CriticalBatteryPercent);
  read.ChargeLimitNotify = section.Bool(kChargeLimitNotify, defaults.ChargeLimitNotify);
  read.DeviceLowPercent = section.Int(kDeviceLowPercent, defaults.DeviceLowPercent);
  settings = BoundedAlertSettings(
      read, [&section](const char* key, int used, const std::string& why) { section.Correct(key, used, why); });
}

void LoadTraySettings(const SettingsFile& file, TraySettings& settings) {
  if (file.ResolvePath().empty()) return;
  settings::CheckedSection section(file, SettingsKeys::kTray);
  settings.ChargeIcon = section.Bool(SettingsKeys::kChargeIcon, TraySettings{}.ChargeIcon);
}

void LoadCriticalActionSettings(const SettingsFile& file, CriticalActionSettings& settings) {
  using namespace SettingsKeys;
  if (file.ResolvePath().empty()) return;
  const CriticalActionSettings defaults;
  settings::CheckedSection section(file, kAlerts);
  const int action = section.Int(kCriticalAction, static_cast<int>(defaults.Action));
  settings.Action = defaults.Action;
  // The range is tested before the cast, so Action only gets a named value. Clamping would turn 7
  // into ShutDown; the default makes it Nothing.
  if (action >= 0 && action < kCriticalActionCount) settings.Action = static_cast<CriticalAction>(action);
  else
    section.Correct(kCriticalAction, static_cast<int>(defaults.Action),
                    "is out of 0-" + std::to_string(kCriticalActionCount - 1));
  const int seconds = section.Int(kCriticalActionSeconds, defaults.DelaySeconds);
  settings.DelaySeconds = defaults.DelaySeconds;
  // A delay of 5 gives 60, not the nearest bound 10.
  if (seconds >= kShortestCriticalDelaySeconds && seconds <= kLongestCriticalDelaySeconds)
    settings.DelaySeconds = seconds;
  else
    section.Correct(kCriticalActionSeconds, defaults.DelaySeconds,
                    "is out of " + std::to_string(kShortestCriticalDelaySeconds) + "-" +
                        std::to_string(kLongestCriticalDelaySeconds));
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
  // The enumerators' numbers are the stored format: renumbering them would change what existing
  // files ask for.
  file.WriteInt(kAlerts, kCriticalAction, static_cast<int>(settings.Action));
  file.WriteInt(kAlerts, kCriticalActionSeconds, settings.DelaySeconds);
}
