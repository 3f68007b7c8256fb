/*
 * Records the battery's history from the monitor's ticks and keeps the running estimate. A caller
 * can ask WantsBatteries first and read the batteries only when they are due, then pass them to
 * Tick, which posts events, lets TakeBatteries advance the estimate and posts samples when needed.
 * Records go through Post, which does nothing without a recorder, so the estimate and the
 * application track go on when recording is off. Stop ends both the track and the recorder, and
 * the destructor calls it if a tick was ever taken.
 */
#include "monitor/model/HistoryTrack.h"

#include "battery/BatteryReading.h"
#include "history/BatterySnapshot.h"
#include "history/EstimateSteps.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/SettingsFile.h"

#include <filesystem>

namespace monitor {
namespace {

// Only these bits count as a change of state; a difference in any other bit forces neither a
// reading nor a sample.
constexpr std::uint32_t kStateBits = BATTERY_POWER_ON_LINE | BATTERY_CHARGING | BATTERY_DISCHARGING;

// Weighted by capacity: 45 of 50 Wh and 5 of 25 Wh give 50 of 75, about 67 %, not the 55 % mean of
// the two shares. One unknown figure makes the total unknown.
std::optional<double> TotalPercent(const std::vector<history::BatteryNow>& batteries) {
  double energy = 0, full = 0;
  for (const history::BatteryNow& b : batteries) {
    if (!b.energyWh || !b.fullWh) return std::nullopt;
    energy += *b.energyWh;
    full += *b.fullWh;
  }
  if (full <= 0) return std::nullopt;
  return energy * 100.0 / full;
}

std::vector<history::BatterySeen> SeenOf(const std::vector<platform::BatteryDetails>& batteries) {
  std::vector<history::BatterySeen> seen;
  for (const platform::BatteryDetails& b : batteries) seen.push_back({b.name, history::IdentityOf(b)});
  return seen;
}

bool StatusesDiffer(const std::vector<platform::BatteryDetails>& a, const std::vector<platform::BatteryDetails>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].status != b[i].status) return true;
  }
  return false;
}

}  // namespace

HistoryTrack::HistoryTrack(const SettingsFile& ini, int criticalPercent) : m_criticalPercent(criticalPercent) {
  const history::HistorySettings settings = history::LoadHistorySettings(ini);
  if (settings.Applications) {
    m_apps = AppTrack::ForThisProcess();
  } else {
    LUMIVEX_LOG("history", "energy per application off: Applications=0 in [HISTORY]");
  }
  if (!settings.Recording || ini.StateDirectory.empty()) {
    LUMIVEX_LOG("history", "recording off: %s", settings.Recording ? "no state folder" : "Recording=0 in [HISTORY]");
    return;
  }
  m_recorder = std::make_unique<history::Recorder>(
      std::filesystem::path(ini.StateDirectory) / history::kHistoryFileName, settings.Keep);
  if (m_apps) m_apps->SetRecorder(m_recorder.get());
}

void HistoryTrack::SetApps(std::unique_ptr<AppTrack> apps) {
  m_apps = std::move(apps);
  if (m_apps) m_apps->SetRecorder(m_recorder.get());
}

// A window destroyed without closing still ends its history with a stop,
// at the time of its last tick.
HistoryTrack::~HistoryTrack() {
  // After an explicit Stop the recorder is gone, so no second stop event is posted.
  if (m_lastTick) Stop(*m_lastTick);
}

void HistoryTrack::Post(history::Record record) {
  if (m_recorder) m_recorder->Post(std::move(record));
}

HistoryTrack::Due HistoryTrack::DueAt(std::int64_t now, std::uint32_t powerState) const {
  Due due;
  // A clock set back counts as a resume too, since the time passed cannot be told.
  due.resumed = m_lastTick && (now - *m_lastTick > kResumeGapSeconds || now < *m_lastTick);
  due.bitsChanged = m_started && (powerState & kStateBits) != m_stateBits;
  due.sample = history::SampleDue(m_lastSample, now, due.bitsChanged);
  due.batteries = !m_lastDetails || due.resumed || due.bitsChanged || due.sample || now < *m_lastDetails ||
                  now - *m_lastDetails >= kDetailsEverySeconds;
  return due;
}

bool HistoryTrack::WantsBatteries(std::int64_t now, std::uint32_t powerState) const {
  return DueAt(now, powerState).batteries;
}

bool HistoryTrack::Tick(const HistoryTickInputs& in) {
  // Worked out before m_lastTick and m_stateBits are overwritten; afterwards neither a resume nor
  // a changed bit could be seen.
  const Due due = DueAt(in.now, in.powerState);
  m_lastTick = in.now;
  const std::uint32_t bits = in.powerState & kStateBits;
  m_stateBits = bits;
  const bool mains = (bits & BATTERY_POWER_ON_LINE) != 0;
  if (!m_started) {
    m_started = true;
    m_mains = mains;
    Post(history::Event{in.now, history::events::kStart, {}, std::nullopt});
  } else if (mains != m_mains) {
    m_mains = mains;
    Post(history::Event{
        in.now, mains ? history::events::kMainsPlugged : history::events::kMainsUnplugged, {}, std::nullopt});
  }
  RecordProfile(in);

  // Without batteries m_lastDetails stays as it was, so a reading that was due by age is still due
  // at the next tick.
  if (!due.batteries || in.batteries == nullptr) return false;
  bool statusChanged = false;
  TakeBatteries(in, due.resumed, statusChanged);
  // A battery's status can change while the power bits stay the same, and that earns a sample as
  // well.
  if (due.sample || statusChanged) RecordSamples(in);
  return true;
}

void HistoryTrack::TakeBatteries(const HistoryTickInputs& in, bool resumed, bool& statusChanged) {
  const std::vector<platform::BatteryDetails>& now = *in.batteries;
  // Has to be compared before m_batteries is replaced below; the first reading has nothing to
  // differ from.
  statusChanged = m_lastDetails && StatusesDiffer(now, m_batteries);
  std::vector<history::BatterySeen> seen = SeenOf(now);
  if (m_lastDetails) {
    for (history::Event& event : history::BatteryEvents(m_seen, seen, in.now)) Post(std::move(event));
  }
  m_seen = std::move(seen);
  m_batteries = now;
  m_lastDetails = in.now;
  const history::EstimateInput input =
      history::EstimateInputOf(in.now, m_mains, resumed, m_batteries, ContextAt(in.now));
  m_track = history::AdvanceEstimate(std::move(m_track), input);
  m_estimate = history::EvaluateEstimate(m_track, input);
  RecordShownEstimate(input);
  // Runs before the Minute call in RecordSamples, so the energy up to this reading is in the
  // window that may close there.
  if (m_apps) m_apps->TakeBatteries(m_batteries, m_mains, in.now, platform::MonotonicNowMs());
}

history::EstimateContext HistoryTrack::ContextAt(std::int64_t now) {
  if (m_recorder) {
    if (std::optional<history::EstimateHistory> lessons = m_recorder->TakeEstimateLessons())
      m_lessons = std::move(lessons);
  }
  history::EstimateContext context{m_criticalPercent, nullptr, m_profile, 0};
  std::tm local{};
  if (m_lessons && platform::ToLocalTime(now, local)) {
    // The context points into m_lessons, so it must not be used after they are replaced.
    context.learned = &*m_lessons;
    context.hour = local.tm_hour;
  }
  return context;
}

// The charge is followed whatever is shown, so that a step passed while
// estimating is not kept later with the next figure.
void HistoryTrack::RecordShownEstimate(const history::EstimateInput& input) {
  const std::optional<double> percent = TotalPercent(input.batteries);
  if (!percent) {
    // Forgetting the last charge keeps a step from being measured across a stretch with no known
    // charge.
    m_lastPercent.reset();
    return;
  }
  const std::optional<int> step = history::EstimateStepReached(m_lastPercent, *percent);
  m_lastPercent = percent;
  // With a critical charge of 5, a time shown at 40 % is recorded as running to 5 %, one shown at
  // 4 % as running to 0.
  if (step && m_estimate.kind == history::EstimateKind::ToEmpty)
    Post(history::ShownEstimate{input.now, *step, m_estimate.seconds,
                                *percent > m_criticalPercent ? m_criticalPercent : 0});
}

void HistoryTrack::RecordProfile(const HistoryTickInputs& in) {
  if (*in.profile == '\0' || m_profile == in.profile) return;
  // The first profile known is where the gadget starts, not a change.
  if (m_profile.empty()) LUMIVEX_LOG("power", "profile %s at start", in.profile);
  if (!m_profile.empty()) {
    const std::string by = history::ProfileChanger(m_request, in.profile, in.now);
    LUMIVEX_LOG("power", "profile %s, made by %s", in.profile, by.c_str());
    Post(history::Event{in.now, history::events::kProfileChanged, std::string(in.profile) + " " + by, std::nullopt});
  }
  m_profile = in.profile;
  // A request is used for one change at most, so a later change is not put down to it.
  m_request.reset();
}

void HistoryTrack::RecordSamples(const HistoryTickInputs& in) {
  m_lastSample = in.now;
  const std::int64_t monotonicMs = platform::MonotonicNowMs();
  for (const platform::BatteryDetails& battery : m_batteries)
    Post(history::SampleOf(battery, {in.now, m_mains, in.profile, monotonicMs}));
  if (!m_firstSample && m_recorder && !m_batteries.empty()) m_firstSample = m_recorder->Posted();
  if (m_apps) m_apps->Minute(in.now, monotonicMs);
}

void HistoryTrack::NoteProfileRequest(const std::string& profile, const char* by, std::int64_t now) {
  // An empty profile name is ignored; a newer request replaces the one waiting.
  if (!profile.empty()) m_request = history::ProfileRequest{profile, by, now};
}

void HistoryTrack::Stop(std::int64_t now) {
  if (m_started && m_recorder) Post(history::Event{now, history::events::kStop, {}, std::nullopt});
  // A read under way ends before the writer it would post to.
  m_apps.reset();
  m_recorder.reset();
}

}  // namespace monitor
