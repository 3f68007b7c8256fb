#include "history/HistorySettings.h"

#include "settings/SettingsFile.h"

#include <algorithm>

namespace history {
namespace {

int Days(const SettingsFile& file, const char* key, int defaultDays) {
  int days = defaultDays;
  file.ReadInt(keys::kSection, key, defaultDays, days);
  return days >= kFewestDays && days <= kMostDays ? days : defaultDays;
}

}  // namespace

HistorySettings LoadHistorySettings(const SettingsFile& file) {
  HistorySettings settings;
  file.ReadBool(keys::kSection, keys::kRecording, settings.Recording, settings.Recording);
  settings.Keep.minuteDays = Days(file, keys::kMinuteDays, settings.Keep.minuteDays);
  settings.Keep.hourDays = std::max(Days(file, keys::kHourDays, settings.Keep.hourDays), settings.Keep.minuteDays);
  return settings;
}

void SaveHistorySettings(const SettingsFile& file, const HistorySettings& settings) {
  file.WriteBool(keys::kSection, keys::kRecording, settings.Recording);
  file.WriteInt(keys::kSection, keys::kMinuteDays, settings.Keep.minuteDays);
  file.WriteInt(keys::kSection, keys::kHourDays, settings.Keep.hourDays);
}

}  // namespace history
