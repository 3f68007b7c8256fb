/*
 * Turns battery readings into energy per application while the machine runs on battery. Each
 * reading passes through TakeBatteries, which opens or ends a discharge and lets Accumulate add to
 * a pending energy and time. Close moves that pending sum into m_closing and starts a read of
 * processor times, inline or in the background; Done receives the result, and Apply splits the
 * energy, tallies it for Leader and posts the window. At most one read runs at a time, guarded by
 * m_reading, and ticks that arrive meanwhile feed the next window.
 */
#include "monitor/model/AppTrack.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Utf8.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace monitor {
namespace {

constexpr double kMicroWattsPerMilliWatt = 1000.0;
constexpr double kMsPerHour = 3'600'000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::size_t kLongestName = 128;
constexpr char kDischarging[] = "Discharging";

// A name from outside (a unit's, an executable's) as one line of valid UTF-8.
std::string Shown(const std::string& text) {
  // The cut counts bytes and may split a character, so it comes before the repair to valid UTF-8.
  std::string shown = platform::ValidUtf8(text.substr(0, kLongestName));
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // blanked as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return shown;
}

// Each application once, by the desktop entry its units stand for.
std::vector<history::AppUse> Named(const std::vector<platform::AppCpuUse>& uses, platform::DesktopNames* names) {
  std::vector<history::AppUse> apps;
  for (const platform::AppCpuUse& use : uses) {
    history::AppUse app{"", Shown(use.key), use.cpuUsec};
    if (names != nullptr && !use.desktopIds.empty()) {
      if (const std::optional<platform::DesktopName> entry = names->Find(use.desktopIds)) {
        app.desktopId = entry->desktopId;
        app.name = entry->name;
      }
    }
    // Units that resolve to one desktop entry add up in one row. Those without an entry have an
    // empty id, so the name must match too.
    const auto same = std::find_if(apps.begin(), apps.end(), [&](const history::AppUse& known) {
      return known.desktopId == app.desktopId && known.name == app.name;
    });
    if (same != apps.end()) {
      same->cpuUsec += app.cpuUsec;
    } else {
      apps.push_back(std::move(app));
    }
  }
  return apps;
}

bool IsLine(const std::string& desktopId) {
  return desktopId == history::apps::kIdleId || desktopId == history::apps::kOtherId;
}

}  // namespace

std::int64_t LocalHourStart(std::int64_t utc) {
  std::tm local{};
  if (!platform::ToLocalTime(utc, local)) return utc - utc % 3600;
  // At 14:25:10 local time this takes off 25 * 60 + 10 = 1510 seconds. Working from local minutes
  // also suits zones whose offset is not a whole hour; the UTC hour is only the fallback.
  return utc - local.tm_min * kSecondsPerMinute - local.tm_sec;
}

AppTrack::AppTrack(std::unique_ptr<platform::AppCpuSource> source, std::unique_ptr<platform::DesktopNames> names,
                   AppTrackOptions options)
    : m_source(std::move(source)), m_names(std::move(names)), m_options(options) {}

// The background read uses raw pointers to the source and the names, so it has to end while both
// still exist.
AppTrack::~AppTrack() { m_task.Finish(); }

std::unique_ptr<AppTrack> AppTrack::ForThisProcess() {
  std::unique_ptr<platform::AppCpuSource> source = platform::OpenAppCpuSource(platform::FindAppCpuPlaces());
  AppTrackOptions options;
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  options.processors = processors > 0 ? static_cast<int>(processors) : 1;
  // The units' read is a few system calls; the processes' one for each
  // process, a millisecond and more with a few hundred of them.
  options.inBackground = source && !source->ByUnits();
  LUMIVEX_LOG("history", "energy per application from %s",
              !source             ? "nowhere (nothing to read)"
              : source->ByUnits() ? "the applications' cgroups"
                                  : "/proc");
  return std::make_unique<AppTrack>(std::move(source), std::make_unique<platform::DesktopNames>(), options);
}

void AppTrack::TakeBatteries(const std::vector<platform::BatteryDetails>& batteries, bool mains, std::int64_t now,
                             std::int64_t monotonicMs) {
  if (!m_source) return;
  bool discharging = false;
  double powerMw = 0;
  std::optional<double> energyNowUwh = 0.0;
  for (const platform::BatteryDetails& battery : batteries) {
    if (battery.status == kDischarging) {
      discharging = true;
      if (battery.powerUw) powerMw += static_cast<double>(*battery.powerUw) / kMicroWattsPerMilliWatt;
    }
    // One battery without an energy figure empties the sum for the rest of the loop, since a
    // partial total would look like a fall in energy against the last full one.
    if (battery.energyNowUwh && energyNowUwh) {
      *energyNowUwh += static_cast<double>(*battery.energyNowUwh);
    } else {
      energyNowUwh.reset();
    }
  }
  discharging = discharging && !mains;
  if (discharging && !m_discharging) {
    BeginDischarge(now, monotonicMs, powerMw);
    m_lastEnergyNowUwh = energyNowUwh;
    return;
  }
  if (!m_discharging) return;
  // When the discharge ends the power is passed as 0, so this last step can only be counted by the
  // fall in energy.
  Accumulate(discharging ? powerMw : 0.0, energyNowUwh, monotonicMs);
  if (discharging) return;
  m_discharging = false;
  Close(now, monotonicMs, false);
}

void AppTrack::BeginDischarge(std::int64_t now, std::int64_t monotonicMs, double powerMw) {
  m_discharging = true;
  m_dischargeStart = now;
  m_tally.clear();
  m_tallyUwh = 0;
  m_pendingUwh = 0;
  m_pendingMs = 0;
  m_lastEnergyMs = monotonicMs;
  m_lastPowerMw = powerMw;
  Close(now, monotonicMs, true);
}

// The power between two readings, the mean of both; the fall of the
// energy where a battery tells no power.
void AppTrack::Accumulate(double powerMw, std::optional<double> energyNowUwh, std::int64_t monotonicMs) {
  const std::int64_t stepMs = m_lastEnergyMs ? monotonicMs - *m_lastEnergyMs : 0;
  if (stepMs > 0 && stepMs <= kLongestEnergyStepMs) {
    double stepUwh = 0;
    if (powerMw > 0 && m_lastPowerMw > 0) {
      // mW times ms divided by 3600 gives µWh: 8000 and 10000 mW over 5000 ms average 9000 mW and
      // add 12500 µWh.
      stepUwh = (powerMw + m_lastPowerMw) / 2 * static_cast<double>(stepMs) / (kMsPerHour / kMicroWattsPerMilliWatt);
    } else if (energyNowUwh && m_lastEnergyNowUwh && *m_lastEnergyNowUwh > *energyNowUwh) {
      stepUwh = *m_lastEnergyNowUwh - *energyNowUwh;
    }
    m_pendingUwh += stepUwh;
    m_pendingMs += stepMs;
  }
  // The baselines move on even when the step was refused, so a long gap is left out once and the
  // next step is measured from here.
  m_lastEnergyMs = monotonicMs;
  m_lastPowerMw = powerMw;
  m_lastEnergyNowUwh = energyNowUwh;
}

void AppTrack::Minute(std::int64_t now, std::int64_t monotonicMs) {
  if (!m_discharging || m_reading || m_pendingMs < m_options.shortestWindowMs) return;
  // A last read of 90 calls at 1.5 calls a second holds the next one back until 60000 ms after it
  // began.
  if (m_lastReadMs && static_cast<double>(monotonicMs - *m_lastReadMs) <
                          m_lastReadCalls * kMsPerSecond / m_options.mostReadCallsPerSecond)
    return;
  Close(now, monotonicMs, false);
}

void AppTrack::Close(std::int64_t now, std::int64_t monotonicMs, bool start) {
  if (m_reading) {
    // Only a start is remembered; any other request made during a read is dropped and its energy
    // stays pending.
    m_startAfterRead = m_startAfterRead || start;
    return;
  }
  m_closing = {start, now, m_pendingMs, m_pendingUwh};
  m_pendingUwh = 0;
  m_pendingMs = 0;
  m_reading = true;
  m_lastReadMs = monotonicMs;
  auto work = [source = m_source.get(), names = m_names.get()] {
    Read read;
    read.cpu = source->Read();
    read.apps = Named(read.cpu.apps, names);
    return read;
  };
  if (!m_options.inBackground) {
    Done(work());
    return;
  }
  m_task = platform::RunInBackground(platform::AtExit::Wait(), this, std::move(work),
                                     [this](Read read) { Done(std::move(read)); });
  if (!m_task.Started()) m_reading = false;
}

void AppTrack::Done(Read read) {
  // Cleared first, so that the Close below starts a read instead of putting itself off again.
  m_reading = false;
  const Closing closing = m_closing;
  Apply(closing, read);
  ++m_windowsDone;
  if (std::exchange(m_startAfterRead, false) && m_discharging) Close(closing.now, *m_lastReadMs, true);
  emit WindowDone();
}

void AppTrack::Apply(const Closing& closing, const Read& read) {
  if (!read.cpu.ok) {
    // Nothing read: the next window takes this one's energy with it.
    m_pendingUwh += closing.energyUwh;
    // Added rather than assigned, since ticks may have filled the pending sums while the read ran.
    m_pendingMs += closing.ms;
    return;
  }
  // The first read of a discharge opens what the later ones keep open: the
  // next costs what it forecasts. A later one costs what this one did at
  // least, new processes' opening among it.
  const bool start = closing.start || read.cpu.start;
  m_lastReadCalls = start ? read.cpu.nextSystemCalls : std::max(read.cpu.systemCalls, read.cpu.nextSystemCalls);
  if (closing.start || read.cpu.start || closing.ms <= 0) return;
  if (!m_learnt && m_recorder) {
    if (std::optional<std::vector<std::int64_t>> quiet = m_recorder->TakeQuietPowers()) {
      m_idle.LearnFromHistory(*quiet);
      m_learnt = true;
    }
  }
  const double seconds = static_cast<double>(closing.ms) / kMsPerSecond;
  const double powerMw = closing.energyUwh * (kMsPerHour / kMicroWattsPerMilliWatt) / static_cast<double>(closing.ms);
  history::AppWindow window;
  window.time = closing.now;
  // The window belongs to the hour of its middle: 60 seconds ending at 15:00:10 have their middle
  // at 14:59:40 and go to the hour from 14:00.
  window.hour = LocalHourStart(closing.now - static_cast<std::int64_t>(seconds / 2));
  window.discharge = m_dischargeStart;
  if (powerMw > 0) {
    m_idle.See(powerMw);
    if (history::IsQuiet(read.cpu.machineUsec, seconds, m_options.processors)) {
      window.quietPowerMw = std::llround(powerMw);
      m_idle.LearnQuiet(*window.quietPowerMw);
    }
  }
  history::WindowUse use{closing.ms, closing.energyUwh, read.cpu.machineUsec, read.apps};
  window.shares = history::SplitWindow(use, m_idle.Mw().value_or(0.0));
  for (const history::AppShare& share : window.shares) {
    Tally& tally = m_tally[share.desktopId + '\n' + share.name];
    tally.name = share.name;
    tally.energyUwh += share.energyUwh;
    tally.line = IsLine(share.desktopId);
    // The idle and the rest count towards the total, though Leader passes them over, so its
    // percentage is of the whole discharge.
    m_tallyUwh += share.energyUwh;
  }
  if (m_recorder) m_recorder->Post(std::move(window));
}

std::optional<AppLeader> AppTrack::Leader() const {
  if (!m_discharging || m_tallyUwh <= 0) return std::nullopt;
  const Tally* most = nullptr;
  for (const auto& [key, tally] : m_tally) {
    if (!tally.line && tally.energyUwh > 0 && (most == nullptr || tally.energyUwh > most->energyUwh)) most = &tally;
  }
  if (most == nullptr) return std::nullopt;
  // 30000 of 120000 µWh give 25 %.
  return AppLeader{most->name, static_cast<double>(most->energyUwh) / static_cast<double>(m_tallyUwh) * kPercent};
}

}  // namespace monitor
