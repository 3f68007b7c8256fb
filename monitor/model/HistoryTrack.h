#pragma once
// The window's part in the battery history and the estimate: each tick it
// looks at every battery when due (every few seconds, and at once when the
// charge state or the power source changes, or after a resume), advances
// the estimate, and posts samples and events to the history's writer. The
// tick never waits on the file; with recording off (the settings, or no
// usable file) the estimate goes on.

#include "history/BatterySnapshot.h"
#include "history/Estimate.h"
#include "history/HistoryDecisions.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySettings.h"
#include "monitor/model/AppTrack.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SettingsFile;

namespace monitor {

inline constexpr std::int64_t kDetailsEverySeconds = 5;
// Ticks come once a second; a longer gap means the machine slept.
inline constexpr std::int64_t kResumeGapSeconds = 5;

struct HistoryTickInputs {
  std::int64_t now = 0;
  std::uint32_t powerState = 0;  // of the first battery's reading
  const char* profile = "";      // active power profile, empty when unknown
  // Every battery, as this tick read it; null when the tick did not read
  // them (WantsBatteries said no).
  const std::vector<platform::BatteryDetails>* batteries = nullptr;
};

class HistoryTrack {
 public:
  // The time to empty runs to criticalPercent (0: to empty).
  HistoryTrack(const SettingsFile& ini, int criticalPercent);
  ~HistoryTrack();
  HistoryTrack(const HistoryTrack&) = delete;
  HistoryTrack& operator=(const HistoryTrack&) = delete;

  // Whether the tick at `now` with this power state should read every
  // battery for the history: every few seconds, at a change of the charge
  // state or the source, after a resume, and when a sample is due.
  bool WantsBatteries(std::int64_t now, std::uint32_t powerState) const;
  // True when the estimate was worked out anew.
  bool Tick(const HistoryTickInputs& inputs);
  // This gadget has asked for a profile: the change that follows is its own.
  void NoteProfileRequest(const std::string& profile, const char* by, std::int64_t now);
  // Records the stop and lets the writer finish.
  void Stop(std::int64_t now);

  const history::Estimate& Current() const { return m_estimate; }
  bool Mains() const { return m_mains; }
  // Null while recording is off by the settings or there is no folder.
  history::Recorder* Recorder() { return m_recorder.get(); }
  // The writer's ticket of this run's first sample, once one was posted.
  std::optional<std::uint64_t> FirstSample() const { return m_firstSample; }
  // Null while the energy per application is off by the settings.
  AppTrack* Apps() { return m_apps.get(); }
  const AppTrack* Apps() const { return m_apps.get(); }
  // Follows the energy per application with this track, for the tests.
  void SetApps(std::unique_ptr<AppTrack> apps);

 private:
  struct Due {
    bool resumed = false;
    bool bitsChanged = false;
    bool sample = false;
    bool batteries = false;
  };
  Due DueAt(std::int64_t now, std::uint32_t powerState) const;
  void Post(history::Record record);
  void TakeBatteries(const HistoryTickInputs& inputs, bool resumed, bool& statusChanged);
  void RecordProfile(const HistoryTickInputs& inputs);
  void RecordSamples(const HistoryTickInputs& inputs);
  void RecordShownEstimate(const history::EstimateInput& input);
  history::EstimateContext ContextAt(std::int64_t now);

  std::unique_ptr<history::Recorder> m_recorder;
  int m_criticalPercent = 0;
  // What the history taught the estimate, once the writer has read it.
  std::optional<history::EstimateHistory> m_lessons;
  std::unique_ptr<AppTrack> m_apps;
  history::EstimateTrack m_track;
  history::Estimate m_estimate;
  std::vector<platform::BatteryDetails> m_batteries;
  std::vector<history::BatterySeen> m_seen;
  std::optional<std::int64_t> m_lastTick;
  std::optional<std::int64_t> m_lastDetails;
  std::optional<std::int64_t> m_lastSample;
  std::optional<history::ProfileRequest> m_request;
  std::string m_profile;
  std::optional<std::uint64_t> m_firstSample;
  std::optional<double> m_lastPercent;  // all batteries together
  std::uint32_t m_stateBits = 0;
  bool m_mains = false;
  bool m_started = false;
};

}  // namespace monitor
