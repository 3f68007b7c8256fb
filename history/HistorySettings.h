#pragma once
// The history's settings, in a section of their own in the settings file:
//   [HISTORY]
//   Recording=1     record samples and events (0: no file is written)
//   MinuteDays=31   days the one-minute samples are kept, then one an hour
//   HourDays=365    days the hourly samples are kept, then the daily rows alone
//   Applications=1  the energy per application (0: no processor times are read)

#include "history/HistoryRecords.h"

class SettingsFile;

namespace history {

namespace keys {
inline constexpr char kSection[] = "HISTORY";
inline constexpr char kRecording[] = "Recording";
inline constexpr char kMinuteDays[] = "MinuteDays";
inline constexpr char kHourDays[] = "HourDays";
inline constexpr char kApplications[] = "Applications";
}  // namespace keys

struct HistorySettings {
  bool Recording = true;
  Retention Keep;
  bool Applications = true;

  bool operator==(const HistorySettings&) const = default;
};

// The days either kind of sample may be kept.
inline constexpr int kFewestDays = 1;
inline constexpr int kMostDays = 100 * 365;

// Values out of range fall back to their defaults; the hourly samples are
// never kept for less time than the minute ones. A value not understood as
// written is told on standard error (settings/SettingsCheck.h).
HistorySettings LoadHistorySettings(const SettingsFile& file);
// Every key of the section, changed or not.
void SaveHistorySettings(const SettingsFile& file, const HistorySettings& settings);

}  // namespace history
