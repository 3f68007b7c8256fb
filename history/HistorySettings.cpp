#include "history/HistorySettings.h"

#include "settings/SettingsFile.h"

#include <algorithm>

namespace history {
namespace {

constexpr int kLongestDays = 100 * 365;

int Days(const SettingsFile& file, const char* key, int defaultDays) {
  int days = defaultDays;
  file.ReadInt(keys::kSection, key, defaultDays, days);
  return days >= 1 && days <= kLongestDays ? days : defaultDays;
}

}  // namespace

HistorySettings LoadHistorySettings(const SettingsFile& file) {
  HistorySettings settings;
  file.ReadBool(keys::kSection, keys::kRecording, settings.Recording, settings.Recording);
  file.ReadBool(keys::kSection, keys::kApplications, settings.Applications, settings.Applications);
  settings.Keep.minuteDays = Days(file, keys::kMinuteDays, settings.Keep.minuteDays);
  settings.Keep.hourDays = std::max(Days(file, keys::kHourDays, settings.Keep.hourDays), settings.Keep.minuteDays);
  return settings;
}

}  // namespace history
