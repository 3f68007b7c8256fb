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
  bool Applications = true;
  Retention Keep;
};

// Values out of range fall back to their defaults; the hourly samples are
// never kept for less time than the minute ones.
HistorySettings LoadHistorySettings(const SettingsFile& file);

}  // namespace history
