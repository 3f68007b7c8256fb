/*
 * Loads and saves the history's section of the settings file; loading checks each number of days
 * alone, then the two against each other.
 */
#include "history/HistorySettings.h"

#include "settings/SettingsCheck.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <string>

namespace history {
namespace {

// Both bounds are allowed. A value outside them gives the default, not the nearest bound: 0 with a
// default of 31 gives 31, not 1.
int Days(settings::CheckedSection& section, const char* key, int defaultDays) {
  const int days = section.Int(key, defaultDays);
  if (days >= kFewestDays && days <= kMostDays) return days;
  section.Correct(key, defaultDays, "is out of " + std::to_string(kFewestDays) + "-" + std::to_string(kMostDays));
  return defaultDays;
}

}  // namespace

HistorySettings LoadHistorySettings(const SettingsFile& file) {
  HistorySettings settings;
  // Without a path the defaults stand, and nothing is read or corrected.
  if (file.ResolvePath().empty()) return settings;
  settings::CheckedSection section(file, keys::kSection);
  settings.Recording = section.Bool(keys::kRecording, settings.Recording);
  settings.Applications = section.Bool(keys::kApplications, settings.Applications);
  settings.Keep.minuteDays = Days(section, keys::kMinuteDays, settings.Keep.minuteDays);
  const int hourDays = Days(section, keys::kHourDays, settings.Keep.hourDays);
  // Store::Prune deletes samples older than hourDays, so a lower figure would cut the minute
  // samples short: MinuteDays=60 with HourDays=30 gives 60 for both.
  settings.Keep.hourDays = std::max(hourDays, settings.Keep.minuteDays);
  if (settings.Keep.hourDays != hourDays)
    section.Correct(keys::kHourDays, settings.Keep.hourDays,
                    std::string("is below ") + keys::kMinuteDays + "=" + std::to_string(settings.Keep.minuteDays));
  return settings;
}

// Writes the days as given; their range is checked on loading.
void SaveHistorySettings(const SettingsFile& file, const HistorySettings& settings) {
  file.WriteBool(keys::kSection, keys::kRecording, settings.Recording);
  file.WriteInt(keys::kSection, keys::kMinuteDays, settings.Keep.minuteDays);
  file.WriteInt(keys::kSection, keys::kHourDays, settings.Keep.hourDays);
}

}  // namespace history
