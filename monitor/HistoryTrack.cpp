/*
 * Follows the batteries from tick to tick, keeps a running estimate and posts what happened to the
 * history recorder. Each tick notes mains and profile changes first, then reads the batteries if a
 * reading is due; that reading feeds the battery events, the estimate and the samples. The
 * recorder is optional: without it Post drops its records while the estimate goes on. Stop ends
 * the recording and lets the recorder go.
 */
#include "monitor/HistoryTrack.h"

#include "battery/BatteryReading.h"
#include "history/BatterySnapshot.h"
#include "history/EstimateSteps.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/dbus/PowerSchemes.h"
#include "settings/SettingsFile.h"

#include <filesystem>

namespace monitor {
namespace {

constexpr std::uint32_t kStateBits = BATTERY_POWER_ON_LINE | BATTERY_CHARGING | BATTERY_DISCHARGING;

// The charge of all batteries together, weighted by size: 10 of 20 Wh and 60 of 80 Wh give 70 /
// 100 = 70 per cent, not the mean of 50 and 75. One battery without figures leaves the total
// unknown.
std::optional<double> TotalPercent(const std::vector<history::BatteryNow>& batteries) {
  double energy = 0, full = 0;
  for (const history::BatteryNow& b : batteries) {
    if (!b.energyWh || !b.fullWh) return std::nullopt;
    energy += *b.energyWh;
    full += *b.fullWh;
  }
  if (full <= 0) return std::nullopt;
  return energy / full * 100.0;
}

std::vector<history::BatterySeen> SeenOf(const std::vector<platform::BatteryDetails>& batteries) {
  std::vector<history::BatterySeen> seen;
  for (const platform::BatteryDetails& b : batteries) seen.push_back({b.name, history::IdentityOf(b)});
  return seen;
}

// Compares by position, so the same batteries in another order can count as a difference.
bool StatusesDiffer(const std::vector<platform::BatteryDetails>& a, const std::vector<platform::BatteryDetails>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].status != b[i].status) return true;
  }
  return false;
}

}  // namespace

HistoryTrack::HistoryTrack(const SettingsFile& ini) {
  const history::HistorySettings settings = history::LoadHistorySettings(ini);
  // Without a recorder the object still works: ticks go on reading and estimating.
  if (!settings.Recording || ini.StateDirectory.empty()) return;
  m_recorder = std::make_unique<history::Recorder>(
      std::filesystem::path(ini.StateDirectory) / history::kHistoryFileName, settings.Keep);
}

// A window destroyed without closing still ends its history with a stop,
// at the time of its last tick.
HistoryTrack::~HistoryTrack() {
  // After an explicit Stop the recorder is gone, and this second call posts nothing.
  if (m_lastTick) Stop(*m_lastTick);
}

void HistoryTrack::Post(history::Record record) {
  if (m_recorder) m_recorder->Post(std::move(record));
}

bool HistoryTrack::Tick(const HistoryTickInputs& in, platform::BatteryClass& batteries) {
  // Must be worked out before m_lastTick is overwritten. A clock set back counts as a resume too.
  const bool resumed = m_lastTick && (in.now - *m_lastTick > kResumeGapSeconds || in.now < *m_lastTick);
  m_lastTick = in.now;
  const std::uint32_t bits = in.powerState & kStateBits;
  // The first tick has no earlier bits to compare with, so it reports no change.
  const bool bitsChanged = m_started && bits != m_stateBits;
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

  const bool sampleDue = history::SampleDue(m_lastSample, in.now, bitsChanged);
  // A due sample forces a reading, so RecordSamples never writes figures left from an earlier
  // tick. The test for a time before the last reading keeps a clock set back from holding up
  // readings until it catches up.
  const bool detailsDue = !m_lastDetails || resumed || bitsChanged || sampleDue || in.now < *m_lastDetails ||
                          in.now - *m_lastDetails >= kDetailsEverySeconds;
  if (!detailsDue) return false;
  bool statusChanged = false;
  ReadBatteries(in, batteries, resumed, resumed || bitsChanged, statusChanged);
  if (sampleDue || statusChanged) RecordSamples(in);
  // True tells the caller that the estimate was evaluated anew and the tray's tip should follow.
  return true;
}

void HistoryTrack::ReadBatteries(const HistoryTickInputs& in, platform::BatteryClass& batteries, bool resumed,
                                 bool lookAgain, bool& statusChanged) {
  // Looking for batteries has its own interval; between searches the known interfaces are read
  // again. A resume or a change of the power bits searches at once.
  const bool enumerate = !m_lastEnumerate || lookAgain || in.now < *m_lastEnumerate ||
                         in.now - *m_lastEnumerate >= kEnumerateEverySeconds;
  if (enumerate) {
    m_interfaces = batteries.EnumerateInterfaces();
    m_lastEnumerate = in.now;
  }
  // A battery that leaves its slot and comes back is seen at the same path
  // without looking for batteries anew.
  std::vector<platform::BatteryDetails> now = batteries.ReadDetails(m_interfaces);
  // Compared before m_batteries is replaced below. The first reading has nothing to differ from
  // and, likewise, yields no battery events.
  statusChanged = m_lastDetails && StatusesDiffer(now, m_batteries);
  std::vector<history::BatterySeen> seen = SeenOf(now);
  if (m_lastDetails) {
    for (history::Event& event : history::BatteryEvents(m_seen, seen, in.now)) Post(std::move(event));
  }
  m_seen = std::move(seen);
  m_batteries = std::move(now);
  m_lastDetails = in.now;
  const history::EstimateInput input{in.now, m_mains, resumed, history::NowOf(m_batteries)};
  m_track = history::AdvanceEstimate(std::move(m_track), input);
  m_estimate = history::EvaluateEstimate(m_track, input);
  RecordShownEstimate(input);
}

// The charge is followed whatever is shown, so that a step passed while
// estimating is not kept later with the next figure.
void HistoryTrack::RecordShownEstimate(const history::EstimateInput& input) {
  const std::optional<double> percent = TotalPercent(input.batteries);
  // Forgetting the last per cent keeps a step from being measured across a stretch without
  // figures.
  if (!percent) {
    m_lastPercent.reset();
    return;
  }
  const std::optional<int> step = history::EstimateStepReached(m_lastPercent, *percent);
  m_lastPercent = percent;
  if (step && m_estimate.kind == history::EstimateKind::ToEmpty)
    Post(history::ShownEstimate{input.now, *step, m_estimate.seconds});
}

void HistoryTrack::RecordProfile(const HistoryTickInputs& in) {
  // An empty name means the profile is unknown; m_profile keeps the last known one, so the same
  // profile coming back is no change.
  if (in.profile.empty() || in.profile == m_profile) return;
  // The first profile known is where the gadget starts, not a change.
  if (!m_profile.empty()) {
    const std::string by = history::ProfileChanger(m_request, in.profile, in.now);
    Post(history::Event{in.now, history::events::kProfileChanged, in.profile + " " + by, std::nullopt});
  }
  m_profile = in.profile;
  // A request is used up by the next change of profile, whoever made it, and cannot be credited
  // with a later one.
  m_request.reset();
}

// One record per battery, all with the same tick time, mains state and profile.
void HistoryTrack::RecordSamples(const HistoryTickInputs& in) {
  m_lastSample = in.now;
  for (const platform::BatteryDetails& battery : m_batteries)
    Post(history::SampleOf(battery, {in.now, m_mains, in.profile, platform::MonotonicNowMs()}));
}

// The name is looked up only when the scheme differs from the last one. The reference is to a
// member that the next call may rewrite.
const std::string& HistoryTrack::ProfileOf(const GUID* scheme) {
  if (scheme == nullptr) {
    m_nameScheme.reset();
    m_profileName.clear();
  } else if (!m_nameScheme || !(*m_nameScheme == *scheme)) {
    m_nameScheme = *scheme;
    m_profileName = platform::ProfileOfScheme(*scheme).toStdString();
  }
  return m_profileName;
}

// Only the latest request is kept, waiting for RecordProfile to see the profile change.
void HistoryTrack::NoteProfileRequest(const std::string& profile, const char* by, std::int64_t now) {
  if (!profile.empty()) m_request = history::ProfileRequest{profile, by, now};
}

// A stop is posted only after a start, and only once, since the recorder is released here.
void HistoryTrack::Stop(std::int64_t now) {
  if (m_started && m_recorder) Post(history::Event{now, history::events::kStop, {}, std::nullopt});
  m_recorder.reset();
}

}  // namespace monitor
